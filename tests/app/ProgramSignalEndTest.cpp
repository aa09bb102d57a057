// A termination signal ends the program promptly whatever waits for the
// user: a start-up step (the damaged-file message, the topic dialog of a
// start with a URL) or a save that failed. Everything that can be saved is,
// the process goes, and the next start is the instance again.
#include "ProgramUnderTest.h"
#include "support/SaveBreaker.h"
#include "topics/TopicFile.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace {

// Far above the two seconds the program takes; a loaded machine must not
// make the test fail, a program that stays must.
constexpr int EndsWithinMs = 10000;

// Sends the signal to the main process and waits, within the bound, for its end.
bool EndsOnSignal(ProgramUnderTest& program, int number) {
    ::kill(static_cast<pid_t>(program.Pid()), number);
    return program.WaitFinished(program.Main(), EndsWithinMs);
}

// The next start shows its own main window: no earlier process holds the lock.
void NextStartIsTheInstance(ProgramUnderTest& program) {
    program.StartMain();
    EXPECT_FALSE(program.WaitForWindow(MainWindow).isEmpty()) << "the next start runs";
    ASSERT_TRUE(program.Signal(SIGTERM));
}

} // namespace

TEST(ProgramSignalEnd, SignalWhileTheDamagedFileMessageShows) {
    ProgramUnderTest program;
    const auto whole = program.TempFolder() / "whole.dat";
    SaveTopics(NumberedTopics(3), whole);
    const std::string bytes = ReadFileBytes(whole);
    WriteFileBytes(program.DataFile(), bytes.substr(0, bytes.size() - 7));

    program.StartMain();
    ASSERT_FALSE(program.WaitForWindow(MessageBox).isEmpty());
    ProgramUnderTest::Screenshot(QStringLiteral("end-during-start-damaged-box"));
    ASSERT_TRUE(EndsOnSignal(program, SIGTERM)) << "the process stayed after SIGTERM";
    EXPECT_EQ(program.Main().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.Main().exitCode(), 0);

    const TopicArray topics = program.ReadTopics();
    ASSERT_EQ(topics.size(), 2u) << "the complete records were saved";
    EXPECT_EQ(topics[1].LastText, "text 2");
    EXPECT_EQ(program.Setting("interval"), "120") << "the settings were saved too";
    NextStartIsTheInstance(program);
}

TEST(ProgramSignalEnd, SignalWhileTheTopicDialogOfAStartWithAUrlShows) {
    for (int number : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(number);
        ProgramUnderTest program;
        program.WriteTopics(NumberedTopics(2));
        program.StartMain({QStringLiteral("http://127.0.0.1:9/offered")});
        const QString dialog = program.WaitForWindow(TopicDialog);
        ASSERT_FALSE(dialog.isEmpty());
        ProgramUnderTest::TypeInto(dialog, QStringLiteral("Half typed"));
        ProgramUnderTest::Screenshot(QStringLiteral("end-during-start-topic-dialog"));

        ASSERT_TRUE(EndsOnSignal(program, number)) << "the process stayed after the signal";
        EXPECT_EQ(program.Main().exitCode(), 0);

        const TopicArray topics = program.ReadTopics();
        ASSERT_EQ(topics.size(), 2u) << "the dialog's pending input is dropped";
        EXPECT_EQ(topics[0].Name, "topic 1");
        EXPECT_EQ(program.Setting("interval"), "120");
        NextStartIsTheInstance(program);
    }
}

// Nobody may be there to read a box when the session ends the program: a
// save that fails then waits for no answer. The previous data file stays.
TEST(ProgramSignalEnd, SignalWithASaveThatFailsEndsWithoutWaiting) {
    ProgramUnderTest program;
    program.WriteTopics(NumberedTopics(2));
    const std::string before = ReadFileBytes(program.DataFile());
    // The save writes a temporary file first; a folder in its place makes
    // the save fail, even for root.
    BreakSaves(program.Folder() / "postwarden.dat");

    program.StartMain();
    ASSERT_FALSE(program.WaitForWindow(MainWindow).isEmpty());
    ASSERT_TRUE(EndsOnSignal(program, SIGTERM)) << "the process waited after SIGTERM";
    EXPECT_EQ(program.Main().exitCode(), 0);
    EXPECT_EQ(ReadFileBytes(program.DataFile()), before);
    EXPECT_EQ(program.Setting("interval"), "120") << "the settings were saved all the same";
}
