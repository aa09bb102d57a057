// The topic file at the edges: a damaged file at start and a save at exit
// that fails. Nothing the user had is lost either way.
#include "ProgramUnderTest.h"
#include "topics/TopicFile.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace {

const QString MainWindow = QStringLiteral("^MainFrm$");
const QString MessageBox = QStringLiteral("^Postwarden$");

TopicArray Topics(int count) {
    TopicArray topics;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i + 1);
        AddLoadedTopic(topics, "topic " + n, "about " + n, "http://127.0.0.1:9/" + n, tsNew,
                       "text " + n, 0, 6, 900);
    }
    return topics;
}

// The bytes of a data file with three topics, cut inside the third record.
std::string CutFile(const ProgramUnderTest& program) {
    const auto whole = program.TempFolder() / "whole.dat";
    SaveTopics(Topics(3), whole);
    const std::string bytes = ReadFileBytes(whole);
    return bytes.substr(0, bytes.size() - 7);
}

void AnswerMessageBox(const QString& window) {
    ProgramUnderTest::XDoTool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    ProgramUnderTest::XDoTool({QStringLiteral("key"), QStringLiteral("Return")});
}

} // namespace

TEST(ProgramDataFile, DamagedFileIsKeptAsideAndWhatWasReadCarriesOn) {
    ProgramUnderTest program;
    const std::string damaged = CutFile(program);
    WriteFileBytes(program.DataFile(), damaged);

    program.StartMain();
    const QString box = program.WaitForWindow(MessageBox);
    ASSERT_FALSE(box.isEmpty()) << "the user is told";
    ProgramUnderTest::Screenshot(QStringLiteral("damaged-file-message"));
    EXPECT_EQ(ReadFileBytes(program.Folder() / "postwarden.dat.damaged"), damaged)
        << "kept before anything can write over it";
    AnswerMessageBox(box);
    ASSERT_FALSE(program.WaitForWindow(MainWindow).isEmpty()) << "the start goes on";
    EXPECT_TRUE(program.Windows(MessageBox).isEmpty()) << "told once";
    ProgramUnderTest::Screenshot(QStringLiteral("damaged-file-recovered-topics"));
    ASSERT_TRUE(program.Signal(SIGTERM));

    TopicArray topics = program.ReadTopics();
    ASSERT_EQ(topics.size(), 2u) << "the complete records, once";
    EXPECT_EQ(topics[0].Name, "topic 1");
    EXPECT_EQ(topics[1].LastText, "text 2");

    // The repaired file starts without a word.
    program.StartMain();
    ASSERT_FALSE(program.WaitForWindow(MainWindow).isEmpty());
    ProgramUnderTest::Pause(1000);
    EXPECT_TRUE(program.Windows(MessageBox).isEmpty());
    ASSERT_TRUE(program.Signal(SIGTERM));
    EXPECT_EQ(program.ReadTopics().size(), 2u);

    // Damaged again: the earlier copy stays, the new one gets a number.
    WriteFileBytes(program.DataFile(), damaged.substr(0, 30));
    program.StartMain();
    const QString second = program.WaitForWindow(MessageBox);
    ASSERT_FALSE(second.isEmpty());
    EXPECT_EQ(ReadFileBytes(program.Folder() / "postwarden.dat.damaged"), damaged);
    EXPECT_EQ(ReadFileBytes(program.Folder() / "postwarden.dat.damaged.2"), damaged.substr(0, 30));
    AnswerMessageBox(second);
    ASSERT_FALSE(program.WaitForWindow(MainWindow).isEmpty());
    ASSERT_TRUE(program.Signal(SIGTERM));
}

TEST(ProgramDataFile, FailedSaveAtExitIsReportedAndThePreviousFileStays) {
    ProgramUnderTest program;
    program.WriteTopics(Topics(2));
    const std::string before = ReadFileBytes(program.DataFile());
    // The save writes a temporary file first; a folder in its place makes
    // the save fail, even for root.
    std::filesystem::create_directory(program.Folder() / "postwarden.dat.tmp");

    program.StartMain();
    const QString window = program.WaitForWindow(MainWindow);
    ASSERT_FALSE(window.isEmpty());
    // The exit button in the bottom bar (a signal asks nobody: see
    // ProgramSignalEnd).
    ProgramUnderTest::ClickAt(window, 3 + 93 + 17, 212 - 3 - 30 + 4 + 11);
    const QString box = program.WaitForWindow(MessageBox);
    ASSERT_FALSE(box.isEmpty()) << "the user is told";
    ProgramUnderTest::Screenshot(QStringLiteral("failed-save-message"));
    EXPECT_EQ(program.Main().state(), QProcess::Running) << "until the message is read";
    AnswerMessageBox(box);
    ASSERT_TRUE(program.WaitFinished(program.Main()));
    EXPECT_EQ(program.Main().exitCode(), 0);
    EXPECT_EQ(ReadFileBytes(program.DataFile()), before);
    EXPECT_EQ(program.Setting("interval"), "120") << "the settings were saved all the same";
}
