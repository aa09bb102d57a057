#include "platform/DataPlace.h"

#include "platform/HomeFolder.h"
#include "platform/InstallLayout.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes `folder` and any missing folder above it, each private to the user.
void MakePrivateFolders(const std::filesystem::path& folder) {
    std::error_code ec;
    if (folder.empty() || std::filesystem::exists(folder, ec)) {
        return;
    }
    MakePrivateFolders(folder.parent_path());
    ::mkdir(folder.c_str(), S_IRWXU);
}

} // namespace

std::filesystem::path DataPlace::UserDataFolder() {
    const QString fromEnvironment = QFile::decodeName(qgetenv("XDG_DATA_HOME"));
    // A relative value is invalid by the XDG rules and must be ignored.
    if (!fromEnvironment.isEmpty() && QDir::isAbsolutePath(fromEnvironment)) {
        return QDir::cleanPath(fromEnvironment).toStdString();
    }
    return (UserHomeFolder() + QStringLiteral("/.local/share")).toStdString();
}

bool DataPlace::CanWrite(const std::filesystem::path& folder) {
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::filesystem::path DataPlace::For(const std::filesystem::path& program,
                                     const std::string& fileName, bool make) {
    const std::filesystem::path folder = program.parent_path();
    const std::filesystem::path beside = folder / fileName;
    std::error_code ec;
    // A link counts, even a broken one: it says where the user wants the data.
    if (std::filesystem::exists(std::filesystem::symlink_status(beside, ec))) {
        return beside;
    }
    if (!InstallLayout::IsInstalled(program) && CanWrite(folder)) {
        return beside;
    }
    const std::filesystem::path user = UserFolder();
    if (make) {
        MakePrivateFolders(user);
    }
    return user / fileName;
}
