#pragma once

#include <QLockFile>
#include <QString>

// The single-instance rule: one lock file per user, named "Postwarden", in
// the user's runtime folder. Whoever holds it is the running instance. A lock
// left by an instance that was killed is taken over; a lock held by a live
// process is never broken, however old it is.
class InstanceLock {
public:
    static constexpr const char* Name = "Postwarden";

    // `folder` is where the lock lives; by default the user's runtime folder.
    explicit InstanceLock(const QString& folder = DefaultFolder());
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this process now holds the lock (or already did).
    bool TryLock();
    bool IsLocked() const;
    void Unlock();

    QString FilePath() const;

    // The user's runtime folder ($XDG_RUNTIME_DIR or Qt's private fallback).
    static QString DefaultFolder();

private:
    bool RemoveUnreadableStaleLock();

    QString filePath;
    QLockFile lockFile;
};
