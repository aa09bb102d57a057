/*
 * Turns the outcome of loading or saving the topic file into plain-text modal message boxes.
 * ReportLoad collects what the load result tells into one warning and stays silent when there is
 * nothing to tell. ReportFailedSave looks at the file on disk at that moment, so its text tells
 * what is really there. A flag shared by its calls lets only one failed-save box be open at a
 * time.
 */
#include "ui/DataFileMessages.h"

#include "topics/DataFileLoad.h"

#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QString>
#include <QStringList>

namespace {

QString Native(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// Each piece fills its own placeholder before it is appended, so a "%1" inside a file name or
// error text is never replaced by a later argument.
QString DamagedText(const DataFileLoad& load) {
    const QString recovered =
        load.Recovered == 1
            ? QStringLiteral("1 topic was recovered from it.")
            : QStringLiteral("%1 topics were recovered from it.").arg(load.Recovered);
    QString text =
        QStringLiteral(
            "The topic file is damaged: not all of it could be read as topics.\n\n%1\n\n")
            .arg(recovered);
    // An empty KeptAs means no copy of the damaged file exists; the user must then learn that this
    // session's changes are lost.
    if (!load.KeptAs.empty()) {
        text += QStringLiteral("The original file is kept as:\n%1").arg(Native(load.KeptAs));
    } else {
        text += QStringLiteral("The original file could not be copied aside, so Postwarden "
                               "will not write over it; changes made in this session will not "
                               "be saved.");
    }
    text += QStringLiteral("\n\nDetails: %1").arg(QString::fromStdString(load.Error));
    return text;
}

QString NotWritableText(const DataFileLoad& load) {
    return QStringLiteral("Postwarden cannot write to the folder that keeps your topics:\n%1\n\n"
                          "Topics you add or change now are kept only while Postwarden runs, "
                          "unless that folder becomes writable meanwhile. The help tells where "
                          "Postwarden keeps its topics.")
        .arg(QString::fromStdString(load.NotWritable));
}

// What the disk holds after a failed save, which replaces nothing.
QString OnDiskText(const std::filesystem::path& file) {
    const QFileInfo info(Native(file)); // follows a link to the file it leads to
    // Also true for a link whose target is missing, since exists() follows links.
    if (!info.exists()) {
        return QStringLiteral("Nothing of your topics is on the disk: there is no data file "
                              "yet at\n%1")
            .arg(Native(file));
    }
    // Both values go into one arg() call: a "%2" inside the first would otherwise be taken for a
    // placeholder.
    return QStringLiteral("The data file is unchanged: it still holds the topics as they were "
                          "written to it on %1.\n%2")
        .arg(QLocale().toString(info.lastModified(), QLocale::ShortFormat), Native(file));
}

void ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, QStringLiteral("Postwarden"), text, QMessageBox::Ok, parent);
    // File names and error texts are shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // exec() runs its own event loop, so timers and saves go on while the box is open and
    // ReportFailedSave can be entered again from inside it.
    box.exec();
}

} // namespace

void DataFileMessages::ReportLoad(QWidget* parent, const DataFileLoad& load) {
    // One box at start, whatever it has to say.
    QStringList parts;
    // Unreadable wins over Damaged, while the folder's message can join either or stand alone.
    if (load.Unreadable) {
        parts << QStringLiteral("The topic file cannot be read, so no topics were loaded.\n\n"
                                "Postwarden will not write to it in this session; changes made "
                                "now will not be saved.\n\nDetails: %1")
                     .arg(QString::fromStdString(load.Error));
    } else if (load.Damaged) {
        parts << DamagedText(load);
    }
    if (!load.NotWritable.empty()) {
        parts << NotWritableText(load);
    }
    if (!parts.isEmpty()) {
        ShowBox(parent, QMessageBox::Warning, parts.join(QStringLiteral("\n\n")));
    }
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

bool DataFileMessages::ReportFailedSave(QWidget* parent, const std::string& error,
                                        const std::filesystem::path& file) {
    if (failedSaveShowing) {
        return false;
    }
    // Must be a named object set before the box opens: it lasts until the return, and its
    // destructor clears the flag on every way out.
    const FailedSaveOpen open;
    ShowBox(parent, QMessageBox::Critical,
            QStringLiteral("Your topics could not be saved:\n%1\n\n%2")
                .arg(QString::fromStdString(error), OnDiskText(file)));
    return true;
}
