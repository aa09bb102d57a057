// The single-instance lock: held by one live process at a time, taken over
// from a killed one, never broken while its owner runs.
#include "platform/InstanceLock.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <signal.h>
#include <unistd.h>

namespace {

// Carries the folder to the helper process. Without it HoldLock skips, so a normal run of the
// whole binary never sits in that test.
const char* const HelperVariable = "POSTWARDEN_LOCK_HELPER_DIR";

// This test binary started again as a helper process that takes the lock in
// `folder` and holds it until it is killed.
class LockHolder {
public:
    // Returns as soon as the helper is started, which is well before it can hold the lock, so
    // callers wait with WaitLocked before relying on it. The filter keeps the child to one test;
    // otherwise it would run the whole suite and start helpers of its own.
    explicit LockHolder(const std::filesystem::path& folder) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(HelperVariable), QString::fromStdString(folder.string()));
        process.setProcessEnvironment(env);
        process.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--gtest_filter=InstanceLockHelper.HoldLock")});
    }
    // Also runs when an ASSERT leaves the test early, so the helper does not sleep on. The tests
    // declare the TempDir before the holder, so the helper has been killed by the time the folder
    // object goes.
    ~LockHolder() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    bool WaitLocked() {
        // 300 rounds of at most 100 ms bound the wait to about 30 seconds.
        for (int i = 0; i < 300; ++i) {
            process.waitForReadyRead(100);
            if (process.readAllStandardOutput().contains("LOCKED")) {
                return true;
            }
            if (process.state() == QProcess::NotRunning) {
                return false;
            }
        }
        return false;
    }
    // SIGKILL cannot be caught, so the helper gets no chance to run a destructor or remove its
    // lock file.
    void KillHard() {
        ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
        // Reaps the child. Until then it stays a zombie whose process id still exists, and a check
        // by process id could take it for a live owner.
        process.waitForFinished(10000);
    }

private:
    QProcess process;
};

// Moves only the modification time: 48 hours become 172800 seconds before now. A failed ASSERT in
// here ends this function, not the test that called it.
void Backdate(const QString& file, std::chrono::hours age) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QDateTime when = QDateTime::currentDateTime().addSecs(-age.count() * 3600);
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

} // namespace

// Not a test of its own: the body of the helper process above.
TEST(InstanceLockHelper, HoldLock) {
    const char* folder = std::getenv(HelperVariable);
    if (folder == nullptr) {
        GTEST_SKIP() << "runs only as a helper process";
    }
    InstanceLock lock(QString::fromUtf8(folder));
    if (!lock.TryLock()) {
        std::printf("NOT LOCKED\n");
        std::fflush(stdout);
        std::exit(3);
    }
    std::printf("LOCKED\n");
    // Standard output is a pipe here and therefore buffered; without the flush the parent would
    // see nothing during the sleep.
    std::fflush(stdout);
    // Longer than the parent's 30 seconds of waiting, yet finite, so a helper whose parent died
    // still ends by itself.
    QThread::sleep(120);
    std::exit(0);
}

TEST(InstanceLock, OneHolderAtATimeAndFreeAgainAfterUnlock) {
    TempDir dir;
    const QString folder = QString::fromStdString(dir.Path().string());
    InstanceLock first(folder);
    // Two objects in one process must exclude each other just as two processes do.
    InstanceLock second(folder);
    EXPECT_TRUE(first.TryLock());
    EXPECT_TRUE(first.TryLock()) << "asking again keeps the lock";
    EXPECT_FALSE(second.TryLock());
    EXPECT_TRUE(QFile::exists(first.FilePath()));
    EXPECT_TRUE(first.FilePath().endsWith(QStringLiteral("/Postwarden.lock")));
    first.Unlock();
    EXPECT_FALSE(QFile::exists(first.FilePath()));
    EXPECT_TRUE(second.TryLock());
}

TEST(InstanceLock, LiveOwnerKeepsItsLockHoweverOld) {
    TempDir dir;
    const QString folder = QString::fromStdString(dir.Path().string());
    LockHolder holder(dir.Path());
    ASSERT_TRUE(holder.WaitLocked());
    InstanceLock lock(folder);
    EXPECT_FALSE(lock.TryLock());
    // An instance that has run for two days must not lose its lock to a
    // second start (QLockFile's own default would call it stale).
    Backdate(lock.FilePath(), std::chrono::hours(48));
    EXPECT_FALSE(lock.TryLock());
}

TEST(InstanceLock, LockOfAKilledInstanceIsTakenOver) {
    TempDir dir;
    const QString folder = QString::fromStdString(dir.Path().string());
    LockHolder holder(dir.Path());
    ASSERT_TRUE(holder.WaitLocked());
    holder.KillHard();
    InstanceLock lock(folder);
    ASSERT_TRUE(QFile::exists(lock.FilePath())) << "kill -9 leaves the lock file behind";
    EXPECT_TRUE(lock.TryLock());
}

TEST(InstanceLock, UnreadableLockFileIsTakenOverOnlyWhenOld) {
    TempDir dir;
    const QString folder = QString::fromStdString(dir.Path().string());
    InstanceLock lock(folder);
    // An empty file names no owner that could be checked, which leaves its age to decide: just
    // written it is respected, an hour old it is taken over. The exact limit between the two is
    // not pinned here.
    WriteFileBytes(dir / "Postwarden.lock", "");
    EXPECT_FALSE(lock.TryLock()) << "an owner may be writing it right now";
    Backdate(lock.FilePath(), std::chrono::hours(1));
    EXPECT_TRUE(lock.TryLock());
}

TEST(InstanceLock, DefaultFolderIsTheRuntimeFolder) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr) {
        GTEST_SKIP() << "no XDG_RUNTIME_DIR";
    }
    EXPECT_EQ(InstanceLock::DefaultFolder().toStdString(),
              std::filesystem::path(runtime).lexically_normal().string());
}

TEST(InstanceLock, PrivateFolderIsTheUsersOwnAndNobodyElses) {
    TempDir dir;
    const QString parent = QString::fromStdString(dir.Path().string());
    const std::filesystem::path expected = dir / "postwarden-runtime";
    // The mask drops bits such as set-user-id and sticky, so the comparison with owner_all is
    // about the rwx bits alone, that is mode 0700.
    auto modeOf = [](const std::filesystem::path& p) {
        return std::filesystem::status(p).permissions() & std::filesystem::perms::all;
    };

    EXPECT_EQ(InstanceLock::PrivateFolderIn(parent).toStdString(), expected.string());
    EXPECT_EQ(modeOf(expected), std::filesystem::perms::owner_all);
    // Opened up by someone: closed again.
    std::filesystem::permissions(expected, std::filesystem::perms::all);
    EXPECT_EQ(InstanceLock::PrivateFolderIn(parent).toStdString(), expected.string());
    EXPECT_EQ(modeOf(expected), std::filesystem::perms::owner_all);

    // A link in its place could lead anywhere: refused.
    std::filesystem::remove(expected);
    std::filesystem::create_directory(dir / "elsewhere");
    std::filesystem::create_directory_symlink(dir / "elsewhere", expected);
    EXPECT_TRUE(InstanceLock::PrivateFolderIn(parent).isEmpty());
    // Removes the link itself, not the folder it points to, and so frees the name for the next
    // case.
    std::filesystem::remove(expected);

    // Another user's folder of that name: refused (only root can set one up).
    if (::geteuid() == 0) {
        std::filesystem::create_directory(expected);
        ASSERT_EQ(::chown(expected.c_str(), 65534, 65534), 0);
        EXPECT_TRUE(InstanceLock::PrivateFolderIn(parent).isEmpty());
    }
    EXPECT_TRUE(InstanceLock::PrivateFolderIn(QString()).isEmpty());
}

TEST(InstanceLock, DefaultFolderWithoutRuntimeFolderIsPrivateNeverShared) {
    TempDir dir;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(dir.Path().string()));
    const QString folder = InstanceLock::DefaultFolder();
    // The environment belongs to the whole process, so both variables are put back before the
    // result is checked. A null value means the variable was unset, which is not the same as set
    // but empty.
    if (runtime.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", runtime);
    if (cache.isNull())
        qunsetenv("XDG_CACHE_HOME");
    else
        qputenv("XDG_CACHE_HOME", cache);
    EXPECT_EQ(folder.toStdString(), (dir / "postwarden-runtime").string());
}
