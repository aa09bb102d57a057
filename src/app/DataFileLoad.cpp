/*
 * Loads the topic file so that damage neither stops the start nor costs the user the original.
 * Load keeps what LoadTopics managed to append, then copies the damaged file aside and records the
 * outcome in the struct. Report later words that outcome for the user, and an empty KeptAs is what
 * tells both it and MayReplaceFile that no copy exists. The copy has to be made before the next
 * save, which would replace the damaged file.
 */
#include "app/DataFileLoad.h"

#include "topics/FileError.h"
#include "topics/TopicFile.h"

#include <QMessageBox>
#include <QString>

#include <system_error>

namespace {

constexpr int MaxCopyNumber = 9999;

QString Native(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// Copies `file` to the first free damaged-copy name. A name that turns up
// between the test and the copy is skipped, never written over.
std::filesystem::path KeepCopy(const std::filesystem::path& file, std::string& error) {
    // DamagedCopyName only finds a name free at that moment. If another process takes it before
    // the copy, copy_file refuses to overwrite, and the next round looks for a new name.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::filesystem::path target = DataFileLoad::DamagedCopyName(file);
        if (target.empty()) {
            error = "no free name for a copy of the damaged file";
            return {};
        }
        std::error_code ec;
        if (std::filesystem::copy_file(file, target, std::filesystem::copy_options::none, ec)) {
            return target;
        }
        // Only a name taken meanwhile is worth another round; any other error ends the attempts.
        if (ec != std::errc::file_exists) {
            std::filesystem::remove(target, ec); // no half copy left behind
            error = "the damaged file could not be copied: " + ec.message();
            return {};
        }
    }
    error = "no free name for a copy of the damaged file";
    return {};
}

} // namespace

DataFileLoad DataFileLoad::Load(TopicArray& Topics, const std::filesystem::path& file) {
    DataFileLoad load;
    // The table may already hold topics, so only the growth counts as recovered: 2 before and 5
    // after make 3.
    const std::size_t before = Topics.size();
    try {
        LoadTopics(Topics, file);
        return load;
    } catch (const std::exception& e) {
        load.Damaged = true;
        load.Error = e.what();
    }
    load.Recovered = Topics.size() - before;
    std::string copyError;
    load.KeptAs = KeepCopy(file, copyError);
    // Both reasons then reach the user, the damage first and the failed copy after it.
    if (load.KeptAs.empty()) {
        load.Error += "; " + copyError;
    }
    return load;
}

std::filesystem::path DataFileLoad::DamagedCopyName(const std::filesystem::path& file) {
    std::filesystem::path candidate = file;
    candidate += ".damaged";
    std::error_code ec;
    // The link itself is examined, not its target, so a dangling link also counts as taken.
    // `number` is the suffix to try next: ".damaged" is followed by ".damaged.2", and once
    // ".damaged.9999" is taken too the result is empty.
    for (int number = 2; std::filesystem::exists(std::filesystem::symlink_status(candidate, ec));
         ++number) {
        if (number > MaxCopyNumber) {
            return {};
        }
        candidate = file;
        candidate += ".damaged." + std::to_string(number);
    }
    return candidate;
}

void DataFileLoad::Report(QWidget* parent) const {
    if (!Damaged) {
        return;
    }
    const QString recovered =
        Recovered == 1 ? QStringLiteral("1 topic was recovered from it.")
                       : QStringLiteral("%1 topics were recovered from it.").arg(Recovered);
    QString text =
        QStringLiteral("The topic file is damaged and could not be read to its end.\n\n%1\n\n")
            .arg(recovered);
    // The same condition decides in MayReplaceFile whether saving is allowed, so the two must
    // change together.
    if (!KeptAs.empty()) {
        text += QStringLiteral("The original file is kept as:\n%1").arg(Native(KeptAs));
    } else {
        text += QStringLiteral("The original file could not be copied aside, so Postwarden "
                               "will not write over it when it ends; changes made in this "
                               "session will not be saved.");
    }
    text += QStringLiteral("\n\nDetails: %1").arg(QString::fromStdString(Error));
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Postwarden"), text, QMessageBox::Ok,
                    parent);
    // Set before the box is shown, since changing the flags of a visible window hides it.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

void ReportFailedSave(QWidget* parent, const std::string& error) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Postwarden"),
                    QStringLiteral("Your topics could not be saved:\n%1\n\nThe data file still "
                                   "holds what the previous save wrote.")
                        .arg(QString::fromStdString(error)),
                    QMessageBox::Ok, parent);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}
