#pragma once

#include <QLockFile>
#include <QString>

// The single-instance rule: one lock file per user, named "Postwarden", in
// the user's runtime folder. Whoever holds it is the running instance. A lock
// left by an instance that was killed is taken over; a lock held by a live
// process is never broken, however old it is. The same kind of lock, beside
// the topic data file, keeps a second instance off that file even when it
// runs with another runtime folder.
class InstanceLock {
public:
    static constexpr const char* Name = "Postwarden";

    // `folder` is where the lock lives; by default the user's runtime folder.
    explicit InstanceLock(const QString& folder = DefaultFolder());
    // The lock file `fileName` in `folder`.
    InstanceLock(const QString& folder, const QString& fileName);
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this process now holds the lock (or already did).
    bool TryLock();
    // After a failed TryLock: true when another live process holds the lock,
    // false when the lock file could not be made at all (say, a read-only
    // folder).
    bool HeldByOther() const;
    void Unlock();

    QString FilePath() const;

    // The user's runtime folder: $XDG_RUNTIME_DIR when it is set and fit for
    // use, otherwise PrivateFolderIn the user's cache folder. Empty when no
    // private folder can be had.
    static QString DefaultFolder();
    // "postwarden-runtime" in `parent`, made with mode 0700 if missing, and
    // only if it is a real folder (no link) of this user's that nobody else
    // may enter; empty otherwise. Never a shared place such as /tmp, where
    // another user could take the name first.
    static QString PrivateFolderIn(const QString& parent);

private:
    bool RemoveUnreadableStaleLock();

    QString filePath;
    QLockFile lockFile;
};
