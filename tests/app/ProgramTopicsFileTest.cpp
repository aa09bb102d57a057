// "--export FILE" and "--import FILE": through the running instance when one
// runs, from the data file (export) or in a new instance (import) otherwise.
#include "ProgramUnderTest.h"
#include "topics/TopicExchange.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace {

std::vector<std::string> Names(const TopicExchange::Import& import) {
    std::vector<std::string> names;
    for (const TopicExchange::Entry& entry : import.Topics)
        names.push_back(entry.Name);
    return names;
}

const std::vector<std::string> ThreeNames = {"topic 1", "topic 2", "topic 3"};
const QString ImportBox = QStringLiteral("^Import topics$");

} // namespace

TEST(ProgramTopicsFile, ExportFromASecondStartIsWrittenByTheRunningInstance) {
    ProgramUnderTest program;
    program.WriteTopics(NumberedTopics(3));
    program.StartMain();
    // The second start must find an instance already running; without this wait it could get in
    // first and export from the data file, which is the other test's path.
    ASSERT_FALSE(program.WaitForWindow(MainWindow).isEmpty());

    const auto file = program.TempFolder() / "exported.txt";
    QProcess& second = program.Start({"--export", QString::fromStdString(file.string())});
    ASSERT_TRUE(program.WaitFinished(second));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    const TopicExchange::Import back = TopicExchange::Read(file);
    // Names() looks only at the topics, so the read error is checked by itself first.
    ASSERT_EQ(back.Error, "");
    EXPECT_EQ(Names(back), ThreeNames);

    // A file that cannot be written: one line and a failing exit code; the
    // running instance goes on.
    QProcess& failing = program.Start(
        {"--export", QString::fromStdString((program.TempFolder() / "gone" / "x.txt").string())},
        QProcess::SeparateChannels);
    // Separate channels keep this process's error output readable here; by default it would go to
    // the test's own output.
    ASSERT_TRUE(program.WaitFinished(failing));
    EXPECT_EQ(failing.exitCode(), 1);
    const QString error = QString::fromLocal8Bit(failing.readAllStandardError());
    EXPECT_TRUE(error.startsWith(QStringLiteral("postwarden: the topics could not be exported: ")))
        << error.toStdString();
    // With the prefix check above, one newline pins the message to a single line, whatever reason
    // the system gives after the colon.
    EXPECT_EQ(error.count(QLatin1Char('\n')), 1) << error.toStdString();
    EXPECT_EQ(program.Main().state(), QProcess::Running);
    ASSERT_TRUE(program.Signal(SIGTERM));
}

TEST(ProgramTopicsFile, ExportWithoutARunningInstanceReadsTheDataFile) {
    ProgramUnderTest program;
    program.WriteTopics(NumberedTopics(3));
    const auto file = program.TempFolder() / "exported.txt";
    // Start, not StartMain: the only process is the export itself, which has to end without a
    // signal.
    QProcess& alone = program.Start({"--export", QString::fromStdString(file.string())});
    ASSERT_TRUE(program.WaitFinished(alone));
    EXPECT_EQ(alone.exitCode(), 0) << alone.readAllStandardError().toStdString();
    EXPECT_EQ(Names(TopicExchange::Read(file)), ThreeNames);
    EXPECT_EQ(program.ReadTopics().size(), 3u) << "the data file stays as it was";

    QProcess& wrong = program.Start({"--import"}, QProcess::SeparateChannels);
    ASSERT_TRUE(program.WaitFinished(wrong));
    // Wrong usage gives 2, where the export that could not be written gives 1, so a script can
    // tell them apart.
    EXPECT_EQ(wrong.exitCode(), 2);
    EXPECT_EQ(QString::fromLocal8Bit(wrong.readAllStandardError()),
              QStringLiteral("postwarden: --import takes one file name (see --help)\n"));
}

TEST(ProgramTopicsFile, ImportFromASecondStartIsConfirmedInTheRunningInstance) {
    ProgramUnderTest program;
    program.StartMain();
    ASSERT_FALSE(program.WaitForWindow(MainWindow).isEmpty());
    const auto file = program.TempFolder() / "list.txt";
    WriteFileBytes(file, "https://a.example.org/t/1\nhttps://b.example.org/t/2\n");

    QProcess& second = program.Start({"--import", QString::fromStdString(file.string())});
    ASSERT_TRUE(program.WaitFinished(second));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    // PidOf still knows the id although the process has ended; QProcess itself no longer gives it.
    EXPECT_TRUE(program.WindowsOf(program.PidOf(second), QStringLiteral(".*")).isEmpty());
    // WaitForWindow looks only at the main process's windows, so a box found here belongs to the
    // first instance and not to the second start.
    ASSERT_FALSE(program.WaitForWindow(ImportBox).isEmpty())
        << "the running instance asks before it adds";
    ProgramUnderTest::Screenshot(QStringLiteral("import-from-command-line"));
    ASSERT_TRUE(program.Signal(SIGTERM));
    // Read only after Signal has seen the process end, so a save made on the way out would show
    // here too.
    EXPECT_TRUE(program.ReadTopics().empty()) << "nothing is added without OK";
}

TEST(ProgramTopicsFile, ImportWithoutARunningInstanceStartsOneThatAsks) {
    ProgramUnderTest program;
    const auto file = program.TempFolder() / "list.txt";
    WriteFileBytes(file, "https://a.example.org/t/1\n");
    // Started as the main instance, since WaitForWindow and Signal below act on that one alone.
    program.StartMain({"--import", QString::fromStdString(file.string())});
    ASSERT_FALSE(program.WaitForWindow(MainWindow).isEmpty());
    ASSERT_FALSE(program.WaitForWindow(ImportBox).isEmpty())
        << "the new instance asks once its topics are loaded";
    ASSERT_TRUE(program.Signal(SIGTERM));
    // WriteTopics was not called, so a topic found here could only have come from the unanswered
    // import.
    EXPECT_TRUE(program.ReadTopics().empty());
}
