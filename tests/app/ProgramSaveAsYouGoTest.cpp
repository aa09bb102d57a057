// The user's topics survive what ends a program from outside: a kill -9
// loses nothing the user did and at most one wait of page states; a second
// instance on the same data file never runs; a symbolic link stays a link.
#include "ProgramUnderTest.h"
#include "support/TestHttpServer.h"
#include "topics/TopicFile.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

namespace {

// The caller has to leave the keyboard focus in the name field: a test that fills in another field
// first tabs back before it calls this.
void ConfirmTopicDialog(const QString& window, const QString& name) {
    ProgramUnderTest::TypeInto(window, name);
    ProgramUnderTest::ClickAt(window, AcceptX, AcceptY);
}

// The add button sits in the bottom bar, 53 pixels in from the left edge of
// the bar, which is 30 pixels high and sits inside a 3-pixel frame.
void ClickAddButton(const QString& window) {
    const QString geometry = ProgramUnderTest::XDoTool(
        {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    // Stays 0 when the output has no HEIGHT line or its value is not a number, and the assertion
    // below then stops the click. That ASSERT leaves just this helper, so the calling test runs on
    // and fails at its own wait for the dialog.
    int height = 0;
    for (const QString& line : geometry.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("HEIGHT=")))
            height = line.mid(7).toInt();
    }
    ASSERT_GT(height, 0) << geometry.toStdString();
    // The vertical position is counted up from the bottom edge, so it holds for any window height.
    // With a height of 400 the bar spans 367 to 397 and the click lands at (75, 382).
    ProgramUnderTest::ClickAt(window, 3 + 53 + 19, height - 3 - 30 + 4 + 11);
}

// SIGKILL cannot be caught, so no shutdown save runs: what the data file holds afterwards was
// written while the program was still at work.
bool Kill9(ProgramUnderTest& program) {
    return program.Signal(SIGKILL);
}

// The key press names no window and goes to whichever has the focus. --sync waits until the box
// has it, so that Return cannot reach another window.
void AnswerMessageBox(const QString& window) {
    ProgramUnderTest::XDoTool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    ProgramUnderTest::XDoTool({QStringLiteral("key"), QStringLiteral("Return")});
}

// Gives the four bytes of v with the lowest first, as the data file's count is patched below: 600
// (0x258) becomes 58 02 00 00 and -1 becomes FF FF FF FF. The value is made unsigned before it is
// shifted. Zero gives four zero bytes, not an empty string, so the length of the patched file
// stays the same.
std::string Int32(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    return {static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16),
            static_cast<char>(u >> 24)};
}

} // namespace

// Adds one topic by the add button and one by a second start with a URL, then kills the program.
// Nothing waits for a save once the second dialog has closed, so an accepted topic must be on disk
// by the time its dialog is gone.
TEST(ProgramSaveAsYouGo, TopicsAddedThroughTheDialogAndAHandOffSurviveAKill) {
    ProgramUnderTest program;
    program.StartMain();
    const QString main = program.WaitForWindow(MainWindow);
    ASSERT_FALSE(main.isEmpty());

    ClickAddButton(main);
    const QString dialog = program.WaitForWindow(TopicDialog);
    ASSERT_FALSE(dialog.isEmpty()) << "the add button opens the topic dialog";
    // Two tabs lead from the name to the address field, and the two shift+Tab below lead back, so
    // that the name typed by ConfirmTopicDialog does not end up in the address.
    ProgramUnderTest::XDoTool(
        {QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("Tab")});
    ProgramUnderTest::XDoTool({QStringLiteral("type"), QStringLiteral("http://127.0.0.1:9/typed")});
    ProgramUnderTest::XDoTool(
        {QStringLiteral("key"), QStringLiteral("shift+Tab"), QStringLiteral("shift+Tab")});
    ConfirmTopicDialog(dialog, QStringLiteral("Typed in"));
    // The first dialog must be gone before the hand-off, or the wait for the second one could find
    // the first.
    ASSERT_TRUE(
        ProgramUnderTest::WaitUntil([&] { return program.Windows(TopicDialog).isEmpty(); }));

    const QString url = QStringLiteral("http://127.0.0.1:9/handed");
    // The second process has ended before the dialog is looked for, so the dialog belongs to the
    // instance that was already running.
    ASSERT_TRUE(program.WaitFinished(program.Start({url})));
    const QString handed = program.WaitForWindow(TopicDialog);
    ASSERT_FALSE(handed.isEmpty());
    ConfirmTopicDialog(handed, QStringLiteral("Handed over"));
    ASSERT_TRUE(
        ProgramUnderTest::WaitUntil([&] { return program.Windows(TopicDialog).isEmpty(); }));

    ASSERT_TRUE(Kill9(program));
    TopicArray topics = program.ReadTopics();
    ASSERT_EQ(topics.size(), 2u);
    EXPECT_EQ(topics[0].Name, "Typed in");
    EXPECT_EQ(topics[0].Url, "http://127.0.0.1:9/typed");
    EXPECT_EQ(topics[1].Name, "Handed over");
    EXPECT_EQ(topics[1].Url, url.toStdString());

    // The next start has them.
    program.StartMain();
    ASSERT_FALSE(program.WaitForWindow(MainWindow).isEmpty());
    ASSERT_TRUE(program.Signal(SIGTERM));
    EXPECT_EQ(program.ReadTopics().size(), 2u);
}

TEST(ProgramSaveAsYouGo, APageThatTurnedNewIsStillNewAfterAKill) {
    TestHttpServer server;
    server.Set("/thread", TestHttpReply::Ok("the thread as it was"));
    ProgramUnderTest program;
    TopicArray stored;
    AddLoadedTopic(stored, {.Name = "thread",
                            .Url = server.Url("/thread"),
                            .Flag = 1,
                            .LastLength = 20,
                            .LastText = "the thread as it was"}); // due at the first tick
    program.WriteTopics(stored);
    // Replaced before the program starts, so its first fetch already differs from the stored text.
    server.Set("/thread", TestHttpReply::Ok("the thread as it is now, with a new reply"));
    // The program waits a minute before it writes what the tick changed;
    // here two seconds stand in for that minute.
    program.Environment().insert(QStringLiteral("POSTWARDEN_TICK_SAVE_SECONDS"),
                                 QStringLiteral("2"));
    program.StartMain();
    ASSERT_FALSE(program.WaitForWindow(MainWindow).isEmpty());

    // Polls the file while the program runs. WriteTopics has created it beforehand, so there are
    // topics to read from the first poll on, at first still with the old state.
    ASSERT_TRUE(ProgramUnderTest::WaitUntil([&] {
        const TopicArray topics = program.ReadTopics();
        return topics.size() == 1 && topics[0].State == tsNew;
    })) << "written within the wait, without any command";
    ASSERT_TRUE(Kill9(program));
    const TopicArray topics = program.ReadTopics();
    ASSERT_EQ(topics.size(), 1u);
    EXPECT_EQ(topics[0].State, tsNew);
    EXPECT_EQ(topics[0].LastText, "the thread as it is now, with a new reply");
}

TEST(ProgramSaveAsYouGo, SuspiciousCountsAndTrailingBytesAreKeptAsideAndTold) {
    ProgramUnderTest program;
    TopicArray stored;
    AddLoadedTopic(stored, {.Name = "one",
                            .Url = "http://127.0.0.1:9/1",
                            .Flag = 1,
                            .LastLength = 8,
                            .Countdown = 600,
                            .LastText = "text one"});
    AddLoadedTopic(stored, {.Name = "two",
                            .Url = "http://127.0.0.1:9/2",
                            .Flag = 1,
                            .LastLength = 8,
                            .Countdown = 600,
                            .LastText = "text two"});
    program.WriteTopics(stored);
    const std::string sound = ReadFileBytes(program.DataFile());
    // Each case changes one thing in a sound file of two topics. The count cases swap bytes 20 to
    // 23 and keep both records behind them; the last case appends four bytes. The number is how
    // many topics the program should load.
    const struct {
        const char* what;
        std::string bytes;
        size_t loaded;
    } cases[] = {
        {"count 0", sound.substr(0, 20) + Int32(0) + sound.substr(24), 0},
        {"count -1", sound.substr(0, 20) + Int32(-1) + sound.substr(24), 0},
        {"trailing bytes", sound + "tail", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Copies kept by the previous case must go, or the comparison below could read an old one.
        // The match is on the start of the name, so copies with a further suffix are removed too.
        for (const auto& entry : std::filesystem::directory_iterator(program.Folder())) {
            if (entry.path().filename().string().rfind("postwarden.dat.damaged", 0) == 0)
                std::filesystem::remove(entry.path());
        }
        WriteFileBytes(program.DataFile(), c.bytes);
        program.StartMain();
        const QString box = program.WaitForWindow(MessageBox);
        ASSERT_FALSE(box.isEmpty()) << "the user is told";
        ProgramUnderTest::Screenshot(
            QStringLiteral("suspicious-file-") +
            QString::fromLatin1(c.what).replace(QLatin1Char(' '), QLatin1Char('-')));
        EXPECT_EQ(ReadFileBytes(program.Folder() / "postwarden.dat.damaged"), c.bytes)
            << "kept aside before anything can write over it";
        AnswerMessageBox(box);
        ASSERT_FALSE(program.WaitForWindow(MainWindow).isEmpty());
        ASSERT_TRUE(program.Signal(SIGTERM));
        // The end by SIGTERM saves what was loaded, so reading the file back counts it: 0 for both
        // bad counts, although the two records were still there, and 2 with the tail.
        EXPECT_EQ(program.ReadTopics().size(), c.loaded) << "loaded as the format loads it";
    }
}

TEST(ProgramSaveAsYouGo, OnlyOneInstanceRunsOnADataFileWhateverItsRuntimeFolder) {
    ProgramUnderTest program;
    TopicArray stored;
    AddLoadedTopic(stored,
                   {.Name = "mine", .Url = "http://127.0.0.1:9/", .Flag = 1, .Countdown = 600});
    program.WriteTopics(stored);
    program.StartMain();
    ASSERT_FALSE(program.WaitForWindow(MainWindow).isEmpty());

    // Another runtime folder, and none at all: the instance lock alone
    // cannot see the running instance then.
    const auto other = program.TempFolder() / "other-runtime";
    std::filesystem::create_directories(other);
    // The XDG rules want a runtime folder open to its owner alone, while a newly created one gets
    // whatever the umask leaves.
    std::filesystem::permissions(other, std::filesystem::perms::owner_all);
    const auto cache = program.TempFolder() / "cache";
    for (const bool unset : {false, true}) {
        SCOPED_TRACE(unset ? "no XDG_RUNTIME_DIR" : "another XDG_RUNTIME_DIR");
        QProcessEnvironment saved = program.Environment();
        if (unset) {
            program.Environment().remove(QStringLiteral("XDG_RUNTIME_DIR"));
            // Keeps the fallback folder inside the test's temporary folder, where it is examined
            // after the loop, and out of the real user's cache.
            program.Environment().insert(QStringLiteral("XDG_CACHE_HOME"),
                                         QString::fromStdString(cache.string()));
        } else {
            program.Environment().insert(QStringLiteral("XDG_RUNTIME_DIR"),
                                         QString::fromStdString(other.string()));
        }
        // Refused, and the user is told why in a box of its own, which
        // holds the address it was given for the user to copy.
        const QString url = QStringLiteral("http://127.0.0.1:9/handed-to-the-refused-start");
        QProcess& second = program.Start({url});
        // Put back as soon as the process has started, so the changed variables reach the refused
        // start but not the next round or the later StartMain.
        program.Environment() = saved;
        // Looked up by the second process's own id, so a window of the running instance cannot
        // pass for the refusal.
        const auto boxes = [&] {
            return program.WindowsOf(program.PidOf(second), QStringLiteral("^Postwarden$"));
        };
        ASSERT_TRUE(ProgramUnderTest::WaitUntil([&] { return boxes().size() == 1; }))
            << "the refused start shows why";
        const QString box = boxes().front();
        ProgramUnderTest::Screenshot(unset ? QStringLiteral("refused-start-no-runtime-folder")
                                           : QStringLiteral("refused-start"));
        EXPECT_EQ(second.state(), QProcess::Running) << "until the box is closed";
        ProgramUnderTest::XDoTool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), box});
        ProgramUnderTest::XDoTool({QStringLiteral("key"), QStringLiteral("ctrl+c")});
        // Under X11 the process that copied a text also serves it to others, so the clipboard is
        // read before Return closes the box and ends that process.
        EXPECT_TRUE(ProgramUnderTest::WaitUntil(
            [&] { return QGuiApplication::clipboard()->text() == url; }, 10000))
            << "the address can be copied from the box";
        ProgramUnderTest::XDoTool({QStringLiteral("key"), QStringLiteral("Return")});
        ASSERT_TRUE(program.WaitFinished(second));
        EXPECT_EQ(second.exitCode(), 1) << "refused";
        EXPECT_EQ(program.Main().state(), QProcess::Running);
    }
    // Without a runtime folder, the instance lock went to a private folder
    // of the user's own, not to a shared place.
    struct stat info {};
    // lstat does not follow links, so a link in the folder's place would fail the directory check.
    // The mask strips the file type bits: 040700 becomes 0700.
    ASSERT_EQ(::lstat((cache / "postwarden-runtime").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());

    ASSERT_TRUE(program.Signal(SIGTERM));
    // Still the single stored topic: neither refused start added its address to the file.
    ASSERT_EQ(program.ReadTopics().size(), 1u);
    EXPECT_EQ(program.ReadTopics()[0].Name, "mine");

    // Once it has ended, the data file is free again.
    program.StartMain();
    ASSERT_FALSE(program.WaitForWindow(MainWindow).isEmpty());
    ASSERT_TRUE(program.Signal(SIGTERM));
}

// A save that renames a new file over the data file's path would replace the link with an ordinary
// file and leave the target with the old topics. The checks at the end look at both sides.
TEST(ProgramSaveAsYouGo, ALinkedDataFileStaysALinkAndItsTargetGetsTheTopics) {
    ProgramUnderTest program;
    const auto elsewhere = program.TempFolder() / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    TopicArray stored;
    AddLoadedTopic(stored,
                   {.Name = "linked", .Url = "http://127.0.0.1:9/", .Flag = 1, .Countdown = 600});
    SaveTopics(stored, elsewhere / "topics.dat");
    std::filesystem::create_symlink(elsewhere / "topics.dat", program.DataFile());

    program.StartMain();
    ASSERT_FALSE(program.WaitForWindow(MainWindow).isEmpty());
    const QString url = QStringLiteral("http://127.0.0.1:9/added");
    ASSERT_TRUE(program.WaitFinished(program.Start({url})));
    const QString dialog = program.WaitForWindow(TopicDialog);
    ASSERT_FALSE(dialog.isEmpty());
    ConfirmTopicDialog(dialog, QStringLiteral("Added"));
    ASSERT_TRUE(
        ProgramUnderTest::WaitUntil([&] { return program.Windows(TopicDialog).isEmpty(); }));
    ASSERT_TRUE(program.Signal(SIGTERM));

    EXPECT_TRUE(std::filesystem::is_symlink(program.DataFile()));
    EXPECT_EQ(std::filesystem::read_symlink(program.DataFile()), elsewhere / "topics.dat");
    TopicArray topics;
    // Read by the target's own path, not through the link, so topics saved in the wrong place
    // would not be found here. The added topic comes after the stored one.
    LoadTopics(topics, elsewhere / "topics.dat");
    ASSERT_EQ(topics.size(), 2u);
    EXPECT_EQ(topics[1].Name, "Added");
    EXPECT_FALSE(std::filesystem::exists(program.Folder() / "postwarden.dat.tmp"));
}
