#include "ui/DataFileMessages.h"

#include "topics/DataFileLoad.h"

#include <QMessageBox>
#include <QString>

namespace {

QString Native(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

void ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, QStringLiteral("Postwarden"), text, QMessageBox::Ok, parent);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

} // namespace

void DataFileMessages::ReportLoad(QWidget* parent, const DataFileLoad& load) {
    if (load.Unreadable) {
        ShowBox(parent, QMessageBox::Warning,
                QStringLiteral("The topic file cannot be read, so no topics were loaded.\n\n"
                               "Postwarden will not write to it in this session; changes made "
                               "now will not be saved.\n\nDetails: %1")
                    .arg(QString::fromStdString(load.Error)));
        return;
    }
    if (!load.Damaged) {
        return;
    }
    const QString recovered =
        load.Recovered == 1
            ? QStringLiteral("1 topic was recovered from it.")
            : QStringLiteral("%1 topics were recovered from it.").arg(load.Recovered);
    QString text =
        QStringLiteral(
            "The topic file is damaged: not all of it could be read as topics.\n\n%1\n\n")
            .arg(recovered);
    if (!load.KeptAs.empty()) {
        text += QStringLiteral("The original file is kept as:\n%1").arg(Native(load.KeptAs));
    } else {
        text += QStringLiteral("The original file could not be copied aside, so Postwarden "
                               "will not write over it; changes made in this session will not "
                               "be saved.");
    }
    text += QStringLiteral("\n\nDetails: %1").arg(QString::fromStdString(load.Error));
    ShowBox(parent, QMessageBox::Warning, text);
}

namespace {

bool failedSaveShowing = false;

// Marks the failed-save box as open for its lifetime.
class FailedSaveOpen {
public:
    FailedSaveOpen() { failedSaveShowing = true; }
    ~FailedSaveOpen() { failedSaveShowing = false; }
    FailedSaveOpen(const FailedSaveOpen&) = delete;
    FailedSaveOpen& operator=(const FailedSaveOpen&) = delete;
};

} // namespace

bool DataFileMessages::ReportFailedSave(QWidget* parent, const std::string& error) {
    if (failedSaveShowing) {
        return false;
    }
    const FailedSaveOpen open;
    ShowBox(parent, QMessageBox::Critical,
            QStringLiteral("Your topics could not be saved:\n%1\n\nThe data file still holds "
                           "what the previous save wrote.")
                .arg(QString::fromStdString(error)));
    return true;
}
