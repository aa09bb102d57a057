/*
 * Finds the home folder by falling back from the environment to the account entry to the root
 * folder, so callers never get an empty path.
 */
#include "platform/HomeFolder.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace {

QString AccountHome() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no size.
    std::vector<char> buffer(size > 0 ? size_t(size) : size_t(16384));
    passwd entry{};
    passwd* found = nullptr;
    // A return of 0 is not enough: an account without an entry also gives 0, with `found` left
    // null.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr) {
        return {};
    }
    const QString home = QFile::decodeName(found->pw_dir);
    return QDir::isAbsolutePath(home) ? QDir::cleanPath(home) : QString();
}

} // namespace

QString UserHomeFolder() {
    const QString fromEnvironment = QFile::decodeName(qgetenv("HOME"));
    if (!fromEnvironment.isEmpty()) {
        return QDir::cleanPath(fromEnvironment);
    }
    const QString account = AccountHome();
    return account.isEmpty() ? QDir::rootPath() : account;
}
