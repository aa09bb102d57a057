// "cmake --install" and the Debian package give a user a program they can
// start from the menu, a browser or a shell: the executable and its sound
// module in a private folder, a link in bin/, the help, manual page, desktop
// entry, metainfo and icons under share/, and the topics in the user's own
// data folder.
#include "ProgramUnderTest.h"

#include "topics/TopicFile.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Assumes the test executable sits in a folder directly under the build folder. SetUpTestSuite
// checks that guess by looking for CMakeCache.txt before it installs anything.
fs::path BuildFolder() {
    return fs::path(QCoreApplication::applicationDirPath().toStdString()).parent_path();
}

QString Str(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// XDoTool sends the key to whichever window has the focus, so --sync waits until the focus has
// really moved. Without it, Return could reach another window and leave the box open.
void AnswerMessageBox(const QString& window) {
    ProgramUnderTest::XDoTool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    ProgramUnderTest::XDoTool({QStringLiteral("key"), QStringLiteral("Return")});
}

// A second start hands `url` over; the running program's topic dialog is
// confirmed with `name`.
void AddThroughHandOff(ProgramUnderTest& program, const QString& url, const QString& name) {
    // The ASSERTs here leave only this helper, not the test that called it. After a failure the
    // caller carries on, and its own checks run against a topic that was not added.
    QProcess& second = program.Start({url});
    ASSERT_TRUE(program.WaitFinished(second));
    EXPECT_EQ(second.exitCode(), 0);
    const QString dialog = program.WaitForWindow(TopicDialog);
    ASSERT_FALSE(dialog.isEmpty()) << "the running program offers the URL";
    ProgramUnderTest::TypeInto(dialog, name);
    ProgramUnderTest::ClickAt(dialog, AcceptX, AcceptY);
    // Callers send the program a signal right after this returns, so the click must have taken
    // effect first. The closed dialog is the sign of that.
    ASSERT_TRUE(
        ProgramUnderTest::WaitUntil([&] { return program.Windows(TopicDialog).isEmpty(); }));
}

TopicArray TopicsIn(const fs::path& file) {
    TopicArray topics;
    LoadTopics(topics, file);
    return topics;
}

// One install for the whole suite, into a prefix with a blank in it, as a
// home folder may have.
class Install : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. Leaving early keeps prefixDir null, which
    // SetUp turns into a skip. A failed install only sets installed and installLog, so each test
    // then fails with the log of cmake.
    static void SetUpTestSuite() {
        if (!fs::exists(BuildFolder() / "CMakeCache.txt")) {
            return;
        }
        prefixDir = std::make_unique<TempDir>();
        prefix = prefixDir->Path() / "my home" / ".local";
        QProcess install;
        // Merged, so that the readAll below also picks up what cmake writes to its error output,
        // which is where the reason for a failed install is likely to be.
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral("cmake"), {QStringLiteral("--install"), Str(BuildFolder()),
                                                QStringLiteral("--prefix"), Str(prefix)});
        // waitForFinished gives false when cmake cannot be started or is still running after 120
        // seconds. The exit code is looked at only once the process has ended.
        installed = install.waitForFinished(120000) && install.exitCode() == 0;
        installLog = install.readAll().toStdString();
    }
    static void TearDownTestSuite() { prefixDir.reset(); }

    // Runs before each test. Both the skip and a failed ASSERT here keep the test body from
    // running.
    void SetUp() override {
        if (prefixDir == nullptr) {
            GTEST_SKIP() << "not run from a build folder";
        }
        ASSERT_TRUE(installed) << installLog;
    }

    // The path of the link itself, not of what it points to. Tests that need the private folder
    // resolve it with fs::canonical first.
    static fs::path Link() { return prefix / "bin" / "postwarden"; }

    static inline std::unique_ptr<TempDir> prefixDir;
    static inline fs::path prefix;
    static inline bool installed = false;
    static inline std::string installLog;
};

} // namespace

TEST_F(Install, PutsEachPartWhereTheDesktopLooksForIt) {
    ASSERT_TRUE(fs::is_symlink(Link()));
    EXPECT_TRUE(fs::read_symlink(Link()).is_relative()) << "the prefix can move";
    // canonical follows the link to the real executable and throws if the target is missing, so a
    // dangling link fails the test here.
    const fs::path program = fs::canonical(Link());
    EXPECT_EQ(program.filename(), "postwarden");
    EXPECT_EQ(program.parent_path().filename(), "postwarden") << "a private folder";
    EXPECT_TRUE(fs::is_regular_file(program.parent_path() / "postwarden-sound.so"));
    EXPECT_FALSE(fs::exists(program.parent_path() / "postwarden.pdf"));

    const std::string pdf = ReadFileBytes(prefix / "share/doc/postwarden/postwarden.pdf");
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    const std::string man = ReadFileBytes(prefix / "share/man/man1/postwarden.1.gz");
    EXPECT_EQ(man.substr(0, 2), "\x1f\x8b") << "compressed";
    const std::string metainfo =
        ReadFileBytes(prefix / "share/metainfo/org.example.postwarden.metainfo.xml");
    EXPECT_NE(metainfo.find("<launchable type=\"desktop-id\">postwarden.desktop</launchable>"),
              std::string::npos);
    EXPECT_NE(metainfo.find("<release version=\"3.0\""), std::string::npos);
    for (const char* size : {"16x16", "32x32", "48x48", "64x64"}) {
        const std::string png =
            ReadFileBytes(prefix / "share/icons/hicolor" / size / "apps/postwarden.png");
        EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << size;
    }

    const std::string entry = ReadFileBytes(prefix / "share/applications/postwarden.desktop");
    // The keys below are searched with a newline on both sides, so only a whole line matches:
    // "\nName=Postwarden\n" is not found in a line "GenericName=Postwarden".
    EXPECT_NE(entry.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(entry.find("\nName=Postwarden\n"), std::string::npos);
    EXPECT_NE(entry.find("\nIcon=postwarden\n"), std::string::npos);
    // The quotes matter because the prefix holds a blank: without them, ".../my
    // home/.local/bin/postwarden" would be split after "my". %u stands for the single URL that a
    // desktop passes.
    EXPECT_NE(entry.find("\nExec=\"" + Link().string() + "\" %u\n"), std::string::npos) << entry;
}

// A fresh install keeps its topics in the user's data folder, made private;
// one that finds a data file beside its executable (an install made before)
// goes on with that file.
TEST_F(Install, KeepsTopicsInTheUserDataFolderOrInAFileAlreadyBesideIt) {
    ProgramUnderTest program;
    const fs::path data = program.TempFolder() / "data";
    program.Environment().insert(QStringLiteral("XDG_DATA_HOME"), Str(data));
    program.UseExecutable(Link());
    const fs::path inData = data / "postwarden" / "postwarden.dat";
    // Beside the resolved executable in its private folder, not beside the link in bin/.
    const fs::path beside = fs::canonical(Link()).parent_path() / "postwarden.dat";

    program.StartMain();
    ASSERT_FALSE(program.WaitForWindow(MainWindow).isEmpty());
    AddThroughHandOff(program, QStringLiteral("http://127.0.0.1:9/fresh"), QStringLiteral("Fresh"));
    // SIGKILL cannot be caught, so no save at exit can help: the topic must already be in the
    // file.
    ASSERT_TRUE(program.Signal(SIGKILL));
    ASSERT_EQ(TopicsIn(inData).size(), 1u) << "saved as it was added, before the kill";
    // The mask leaves out the set-id and sticky bits, so a set-group-id bit inherited from a
    // parent folder does not spoil the comparison with 0700.
    EXPECT_EQ(fs::status(inData.parent_path()).permissions() & fs::perms::all,
              fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(beside));
    EXPECT_TRUE(fs::exists(inData.parent_path() / "postwarden.dat.lock"))
        << "the lock sits beside the data file";

    TopicTable older;
    older.Name = "From the older install";
    older.Url = "http://127.0.0.1:9/older";
    // Written while no program runs, so the next start finds two candidates: this file and the one
    // in the user's folder with "Fresh" in it.
    SaveTopics({older}, beside);
    program.StartMain();
    ASSERT_FALSE(program.WaitForWindow(MainWindow).isEmpty());
    AddThroughHandOff(program, QStringLiteral("http://127.0.0.1:9/later"), QStringLiteral("Later"));
    ASSERT_TRUE(program.Signal(SIGTERM));
    // Read first, then removed, and only then checked: the install is shared by the suite, and a
    // failed ASSERT would leave a file behind that steers later tests away from the user's folder.
    const TopicArray besideTopics = TopicsIn(beside);
    fs::remove(beside);
    fs::remove(beside.string() + ".lock");
    ASSERT_EQ(besideTopics.size(), 2u);
    EXPECT_EQ(besideTopics[0].Name, "From the older install");
    EXPECT_EQ(besideTopics[1].Name, "Later");
    EXPECT_EQ(TopicsIn(inData).size(), 1u) << "the user folder's file is left alone";
}

// With nowhere to write, the start says so once, naming the folder, and a
// failed save is told as well; the program runs on.
TEST_F(Install, NowhereToWriteIsToldAtStart) {
    ProgramUnderTest program;
    // A plain file where a folder is needed makes creating "file/share" fail even for root, whom
    // permission bits would not stop.
    const fs::path notAFolder = program.TempFolder() / "file";
    WriteFileBytes(notAFolder, "");
    program.Environment().insert(QStringLiteral("XDG_DATA_HOME"), Str(notAFolder / "share"));
    program.UseExecutable(Link());

    program.StartMain();
    const QString box = program.WaitForWindow(MessageBox);
    ASSERT_FALSE(box.isEmpty()) << "told at start";
    ProgramUnderTest::Screenshot(QStringLiteral("install-nowhere-to-write"));
    AnswerMessageBox(box);
    ASSERT_FALSE(program.WaitForWindow(MainWindow).isEmpty());
    EXPECT_TRUE(program.Windows(MessageBox).isEmpty()) << "once";

    QProcess& second = program.Start({QStringLiteral("http://127.0.0.1:9/kept")});
    ASSERT_TRUE(program.WaitFinished(second));
    const QString dialog = program.WaitForWindow(TopicDialog);
    ASSERT_FALSE(dialog.isEmpty());
    ProgramUnderTest::TypeInto(dialog, QStringLiteral("Kept"));
    ProgramUnderTest::ClickAt(dialog, AcceptX, AcceptY);
    const QString failed = program.WaitForWindow(MessageBox);
    ASSERT_FALSE(failed.isEmpty()) << "the failed save is told";
    ProgramUnderTest::Screenshot(QStringLiteral("install-failed-save"));
    AnswerMessageBox(failed);
    EXPECT_FALSE(program.WaitForWindow(MainWindow).isEmpty()) << "the program runs on";
}

// The unpacked Debian package, run from a read-only folder
// (POSTWARDEN_PACKAGE_ROOT names it; scripts/test sets it up).
TEST(InstalledPackage, RunsReadOnlyAndKeepsItsTopicsInTheUserDataFolder) {
    const QByteArray root = qgetenv("POSTWARDEN_PACKAGE_ROOT");
    if (root.isEmpty()) {
        GTEST_SKIP() << "POSTWARDEN_PACKAGE_ROOT names no unpacked package";
    }
    const fs::path link = fs::path(root.toStdString()) / "usr/bin/postwarden";
    ASSERT_TRUE(fs::is_symlink(link));
    const fs::path folder = fs::canonical(link).parent_path();
    // A precondition of the test: in a writable folder it could not show that the program manages
    // without writing there. Root passes mere permission bits, so for root the folder has to be on
    // a read-only mount.
    ASSERT_NE(::access(folder.c_str(), W_OK), 0) << folder << " must not be writable";

    ProgramUnderTest program;
    const fs::path data = program.TempFolder() / "data";
    program.Environment().insert(QStringLiteral("XDG_DATA_HOME"), Str(data));
    program.UseExecutable(link);
    const fs::path file = data / "postwarden" / "postwarden.dat";

    program.StartMain();
    ASSERT_FALSE(program.WaitForWindow(MainWindow).isEmpty());
    EXPECT_TRUE(program.Windows(MessageBox).isEmpty()) << "nothing to tell";
    AddThroughHandOff(program, QStringLiteral("http://127.0.0.1:9/packaged"),
                      QStringLiteral("Packaged"));
    ASSERT_TRUE(program.Signal(SIGKILL));

    // This start has only the file saved before the kill to load from. The single topic checked
    // below has thus gone through a save, a load and another save.
    program.StartMain();
    ASSERT_FALSE(program.WaitForWindow(MainWindow).isEmpty());
    ProgramUnderTest::Screenshot(QStringLiteral("package-restarted"));
    ASSERT_TRUE(program.Signal(SIGTERM)); // writes what it loaded
    const TopicArray topics = TopicsIn(file);
    ASSERT_EQ(topics.size(), 1u);
    EXPECT_EQ(topics[0].Name, "Packaged");
    EXPECT_EQ(topics[0].Url, "http://127.0.0.1:9/packaged");
    EXPECT_EQ(fs::status(file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
}
