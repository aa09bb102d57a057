#include "platform/InstanceLock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A lock file without readable contents can only come from an instance that
// died between creating the file and writing its process id into it. Older
// than this, nobody is still writing it.
constexpr qint64 UnreadableLockAgeMs = 10'000;

QString DefaultLockName() {
    return QString::fromLatin1(InstanceLock::Name) + QStringLiteral(".lock");
}

} // namespace

InstanceLock::InstanceLock(const QString& folder) : InstanceLock(folder, DefaultLockName()) {}

InstanceLock::InstanceLock(const QString& folder, const QString& fileName)
    : filePath(QDir(folder).filePath(fileName)), lockFile(filePath) {
    // By default QLockFile calls any lock older than 30 s stale, even while
    // its owner runs, and the running instance holds its lock for days.
    // Whether the owner's process is alive is what decides.
    lockFile.setStaleLockTime(0);
}

bool InstanceLock::TryLock() {
    if (lockFile.isLocked()) {
        return true;
    }
    if (lockFile.tryLock(0)) {
        return true;
    }
    return lockFile.error() == QLockFile::LockFailedError && RemoveUnreadableStaleLock() &&
           lockFile.tryLock(0);
}

bool InstanceLock::HeldByOther() const {
    return !lockFile.isLocked() && lockFile.error() == QLockFile::LockFailedError;
}

bool InstanceLock::RemoveUnreadableStaleLock() {
    qint64 pid = 0;
    QString host;
    QString app;
    if (lockFile.getLockInfo(&pid, &host, &app)) {
        return false; // a proper lock: QLockFile has already judged its owner
    }
    const QFileInfo info(filePath);
    if (!info.exists() ||
        info.lastModified().msecsTo(QDateTime::currentDateTime()) < UnreadableLockAgeMs) {
        return false;
    }
    return lockFile.removeStaleLockFile();
}

void InstanceLock::Unlock() {
    lockFile.unlock();
}

QString InstanceLock::FilePath() const {
    return filePath;
}

QString InstanceLock::DefaultFolder() {
    // Without the variable Qt would pick a fixed name under /tmp.
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        // Qt checks that the folder is the user's own with mode 0700.
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (!folder.isEmpty()) {
            return folder;
        }
    }
    return PrivateFolderIn(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
}

QString InstanceLock::PrivateFolderIn(const QString& parent) {
    if (parent.isEmpty() || !QDir().mkpath(parent)) {
        return {};
    }
    const QString folder = QDir(parent).filePath(QStringLiteral("postwarden-runtime"));
    const QByteArray name = QFile::encodeName(folder);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid()) {
        return {};
    }
    if ((info.st_mode & 0077) != 0 && ::chmod(name.constData(), 0700) != 0) {
        return {};
    }
    return folder;
}
