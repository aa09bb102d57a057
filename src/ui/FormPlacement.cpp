#include "ui/FormPlacement.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QWidget>

namespace {

const QString GeometryKey = QStringLiteral("Geometry");
const QString WindowStateKey = QStringLiteral("WindowState");

} // namespace

FormPlacement::FormPlacement(QWidget* form, QString group) : Form(form), Group(std::move(group)) {}

QString FormPlacement::StoreName() {
    QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return name.isEmpty() ? QStringLiteral("postwarden") : name;
}

bool FormPlacement::Restore() {
    QSettings store(QSettings::UserScope, StoreName());
    store.beginGroup(Group);
    QByteArray geometry = store.value(GeometryKey).toByteArray();
    if (geometry.isEmpty() || !Form->restoreGeometry(geometry))
        return false;
    bool ok = false;
    int state = store.value(WindowStateKey).toInt(&ok);
    if (ok)
        Form->setWindowState(Qt::WindowStates(state) & (Qt::WindowMinimized | Qt::WindowMaximized));
    return true;
}

void FormPlacement::Save() {
    QSettings store(QSettings::UserScope, StoreName());
    store.beginGroup(Group);
    store.setValue(GeometryKey, Form->saveGeometry());
    store.setValue(WindowStateKey, int(Form->windowState()));
    store.endGroup();
    store.sync();
    saved = true;
}
