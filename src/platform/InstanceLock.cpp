#include "platform/InstanceLock.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// A lock file without readable contents can only come from an instance that
// died between creating the file and writing its process id into it. Older
// than this, nobody is still writing it.
constexpr qint64 UnreadableLockAgeMs = 10'000;

QString LockPathIn(const QString& folder) {
    return QDir(folder).filePath(QString::fromLatin1(InstanceLock::Name) + QStringLiteral(".lock"));
}

} // namespace

InstanceLock::InstanceLock(const QString& folder)
    : filePath(LockPathIn(folder)), lockFile(filePath) {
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

bool InstanceLock::IsLocked() const {
    return lockFile.isLocked();
}

void InstanceLock::Unlock() {
    lockFile.unlock();
}

QString InstanceLock::FilePath() const {
    return filePath;
}

QString InstanceLock::DefaultFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QDir::tempPath();
    }
    return folder;
}
