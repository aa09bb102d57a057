// The program's run around the monitor without a window: the start-up steps
// in their order and the saves at close, as the main window's handlers call
// them.
#include "engine/MonitorRun.h"

#include "engine/Monitor.h"
#include "platform/KeyValueStore.h"
#include "support/SaveBreaker.h"
#include "support/TempDir.h"
#include "topics/DataFileLoad.h"
#include "topics/TopicFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Drives MonitorRun through start-up and close against a real Monitor, a settings store and a data
// file, which all live in one temporary folder. Each test prepares the folder first, since Start
// reads the stored settings and topics from it. The window's part is played by callbacks that
// append a line to a shared list, so comparing that list checks which steps ran and in what order.
// The close tests then read the store and the data file back to see what reached the disk.
struct MonitorRunTest : testing::Test {
    // Paused from the beginning, so that no tick changes a countdown before a test looks at it.
    MonitorRunTest() { monitor.Pause(); }

    static MonitorOptions Options(const std::filesystem::path& file) {
        MonitorOptions options;
        options.DataFile = file;
        return options;
    }

    // The steps the window adds, each writing down that it ran.
    StartupSteps RecordingSteps() {
        // The callbacks capture the fixture, so the steps must not outlive the test.
        StartupSteps steps;
        steps.SettingsLoaded = [this](const SetupValues& loaded) {
            said.push_back("settings " + loaded.IntervalText.toStdString());
        };
        // The topic count is taken when the step runs, so "topics 1 first" also proves that the
        // table was already filled by then.
        steps.TopicsLoaded = [this](const DataFileLoad&, bool firstLoad) {
            said.push_back("topics " + std::to_string(monitor.Topics().size()) +
                           (firstLoad ? " first" : ""));
        };
        steps.OfferUrl = [this](const QString& url) {
            // What the topic dialog does when the user confirms it.
            monitor.AddTopic("offered", "", url.toStdString());
            said.push_back("url " + url.toStdString());
        };
        return steps;
    }

    std::filesystem::path DataFile() const { return dir / "postwarden.dat"; }

    // The folder is declared first because the store and the monitor take paths inside it; it is
    // also destroyed last, after both of them.
    TempDir dir;
    KeyValueStore store{QString::fromStdString((dir / "settings.conf").string())};
    Monitor monitor{Options(dir / "postwarden.dat")};
    std::vector<std::string> said;
};

TEST_F(MonitorRunTest, StartsWithSettingsThenTopicsThenTheUrlThenTheCheckOfAll) {
    TopicArray stored;
    AddTopic(stored, "forum", "", "http://127.0.0.1:1/forum");
    // Not zero, so that a countdown of 0 after the start can only come from the check of all
    // topics.
    stored[0].Countdown = 7;
    SaveTopics(stored, DataFile());
    store.Write({{QStringLiteral("allurlcheck"), QStringLiteral("true")},
                 {QStringLiteral("interval"), QStringLiteral("45")}});
    MonitorRun run(monitor, &store, QStringLiteral("http://127.0.0.1:1/given"));
    run.Create();
    EXPECT_FALSE(run.StartupDone());

    run.Start(RecordingSteps());

    EXPECT_EQ(said, (std::vector<std::string>{"settings 45", "topics 1 first",
                                              "url http://127.0.0.1:1/given"}));
    EXPECT_TRUE(run.StartupDone());
    EXPECT_EQ(run.LoadedValues().IntervalText, QStringLiteral("45"));
    EXPECT_TRUE(monitor.Settings().CheckAllAtStart);
    // One topic from the file and one added by the URL step, which ran after the topics step had
    // counted 1.
    ASSERT_EQ(monitor.Topics().size(), 2u);
    EXPECT_EQ(monitor.Topics()[0].Countdown, 0); // due at the next tick
    // Later showings run nothing again.
    said.clear();
    run.Start(RecordingSteps());
    EXPECT_TRUE(said.empty());
}

TEST_F(MonitorRunTest, WithoutAStoreLoadsTheTopicsOnly) {
    MonitorRun run(monitor, nullptr);
    run.Start(RecordingSteps());
    EXPECT_EQ(said, (std::vector<std::string>{"topics 0 first"}));
    EXPECT_TRUE(run.StartupDone());
}

TEST_F(MonitorRunTest, AnEndWhileTheUrlIsOfferedRunsNoLaterStep) {
    TopicArray stored;
    AddTopic(stored, "forum", "", "http://127.0.0.1:1/forum");
    stored[0].Countdown = 7;
    SaveTopics(stored, DataFile());
    store.Write(QStringLiteral("allurlcheck"), QStringLiteral("true"));
    MonitorRun run(monitor, &store, QStringLiteral("http://127.0.0.1:1/given"));
    StartupSteps steps = RecordingSteps();
    // Closes from inside a step, while Start is still on the stack; Start must notice this when
    // the callback returns.
    steps.OfferUrl = [&](const QString&) { run.Close(run.LoadedValues()); };

    run.Start(steps);

    EXPECT_TRUE(run.Closed());
    EXPECT_FALSE(run.StartupDone());
    // The stored setting asks for a check of all, which would have turned the 7 into 0.
    EXPECT_EQ(monitor.Topics()[0].Countdown, 7); // no check of all
}

TEST_F(MonitorRunTest, CloseWritesTheSettingsAndTheTopics) {
    MonitorRun run(monitor, &store);
    run.Start();
    monitor.AddTopic("forum", "", "http://127.0.0.1:1/forum");
    // Set directly in the table, not through a monitor command, since commands save at once and
    // would hide a missing save at close.
    monitor.Topics()[0].LastText = "a page text only the close writes";
    SetupValues shown;
    shown.IntervalText = QStringLiteral("abc"); // as typed, without any test

    run.Close(shown);

    EXPECT_FALSE(monitor.IsRunning());
    EXPECT_EQ(store.Read(QStringLiteral("interval")), QStringLiteral("abc"));
    TopicArray read;
    LoadTopics(read, DataFile());
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].LastText, "a page text only the close writes");
}

TEST_F(MonitorRunTest, AFailedTopicSaveAtCloseIsThrownAndThePreviousFileStays) {
    TopicArray stored;
    AddTopic(stored, "kept", "", "http://127.0.0.1:1/kept");
    SaveTopics(stored, DataFile());
    const std::string before = ReadFileBytes(DataFile());
    MonitorRun run(monitor, &store);
    run.Start();
    // Makes the table differ from the file, so that the byte comparison below would reveal a
    // write.
    monitor.Topics()[0].Name = "changed in memory";
    // The save's temporary file cannot be made.
    BreakSaves(DataFile());

    EXPECT_THROW(run.Close(SetupValues{}), std::runtime_error);
    EXPECT_EQ(ReadFileBytes(DataFile()), before);
    // The settings went out all the same.
    EXPECT_EQ(store.Read(QStringLiteral("interval")), QStringLiteral("120"));
}

} // namespace
