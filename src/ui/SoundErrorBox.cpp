/*
 * Shows a non-blocking warning box unless one is still visible, with a file-wide pointer as the
 * only record of it.
 */
#include "ui/SoundErrorBox.h"

#include <QMessageBox>
#include <QPointer>

namespace {

// The box deletes itself on closing and QPointer then turns null, so Showing never reads a
// dangling pointer.
QPointer<QMessageBox> open;

} // namespace

bool SoundErrorBox::Show(QWidget* parent) {
    if (Showing())
        return false;
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Warning"),
                                QStringLiteral("Sound error, cannot open sound file!"),
                                QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    box->setObjectName(QStringLiteral("SoundErrorBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box->show();
    open = box;
    return true;
}

bool SoundErrorBox::Showing() {
    return open && open->isVisible();
}
