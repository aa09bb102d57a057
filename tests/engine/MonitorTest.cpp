// The monitor on its own, as a second front end would drive it: no window,
// only the event loop, its commands and its signals.
#include "engine/Monitor.h"

#include "support/Patience.h"
#include "support/SaveBreaker.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"
#include "support/WorkersIdle.h"
#include "topics/TopicFile.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>

namespace {

MonitorOptions WithDataFile(const std::filesystem::path& file) {
    MonitorOptions options;
    options.DataFile = file;
    return options;
}

struct MonitorTest : testing::Test {
    MonitorTest() {
        monitor.Pause();                      // each test runs it when its pages are ready
        monitor.Settings().CheckInterval = 1; // a check every second tick
    }

    // A topic whose stored text is the old page, due at the next tick.
    int WatchedPage(const std::string& path, const std::string& oldText) {
        AddLoadedTopic(monitor.Topics(), {.Name = path,
                                          .Url = server.Url(path),
                                          .LastLength = int32_t(oldText.size()),
                                          .LastText = oldText});
        return int(monitor.Topics().size()) - 1;
    }

    bool WorkersIdle() { return ::WorkersIdle(monitor.Workers()); }

    TempDir dir;
    TestHttpServer server;
    Monitor monitor{WithDataFile(dir / "postwarden.dat")};
};

TEST_F(MonitorTest, RunsWithoutAWindowAndTellsWhichTopicsTurnedNew) {
    server.Set("/quiet", TestHttpReply::Ok("<p>the same words</p>"));
    server.Set("/changed", TestHttpReply::Ok("<p>old words and a long new reply</p>"));
    WatchedPage("/quiet", "the same words");
    const int changed = WatchedPage("/changed", "old words");
    QSignalSpy turnedNew(&monitor, &Monitor::TopicsTurnedNew);
    QSignalSpy states(&monitor, &Monitor::TopicStateChanged);
    QSignalSpy fetching(&monitor, &Monitor::TopicFetching);

    monitor.Run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return turnedNew.size() > 0; }, WaitMs));
    EXPECT_EQ(turnedNew.size(), 1) << "once per tick";
    EXPECT_EQ(turnedNew.at(0).at(0).value<QList<int>>(), QList<int>{changed});
    EXPECT_EQ(monitor.Topics()[size_t(changed)].State, tsNew);
    EXPECT_EQ(monitor.Topics()[0].State, tsRead);
    ASSERT_TRUE(QTest::qWaitFor([&] { return states.size() >= 2; }, WaitMs));
    // Red at dispatch, black at harvest, for each topic.
    ASSERT_GE(fetching.size(), 4);
    EXPECT_TRUE(fetching.at(0).at(1).toBool());
}

TEST_F(MonitorTest, PauseStopsTheTickAndADeleteKeepsItPaused) {
    server.Set("/a", TestHttpReply::Ok("<p>a</p>"));
    WatchedPage("/a", "a");
    WatchedPage("/a", "a");
    QSignalSpy running(&monitor, &Monitor::RunningChanged);
    monitor.Run();
    monitor.Run(); // running already: nothing to tell
    monitor.Pause();
    ASSERT_EQ(running.size(), 2);
    EXPECT_TRUE(running.at(0).at(0).toBool());
    EXPECT_FALSE(running.at(1).at(0).toBool());

    const int before = monitor.Topics()[0].Countdown;
    QTest::qWait(3 * TickMs);
    EXPECT_EQ(monitor.Topics()[0].Countdown, before) << "nothing counts down while paused";

    QSignalSpy rebuilt(&monitor, &Monitor::TopicsRebuilt);
    monitor.DeleteTopic(0);
    EXPECT_EQ(rebuilt.size(), 1);
    EXPECT_FALSE(monitor.IsRunning());
    EXPECT_TRUE(WorkersIdle());
    ASSERT_EQ(monitor.Topics().size(), 1u);
    EXPECT_EQ(monitor.Topics()[0].Index, 0);
}

TEST_F(MonitorTest, CommandsAreWrittenAtOnceAndAFailedSaveIsToldOnce) {
    QSignalSpy added(&monitor, &Monitor::TopicAdded);
    QSignalSpy failed(&monitor, &Monitor::SaveFailed);
    monitor.LoadTopics(); // no file yet: an empty table that may be written
    monitor.AddTopic("first", "", server.Url("/first"));
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added.at(0).at(0).toInt(), 0);
    TopicArray onDisk;
    LoadTopics(onDisk, dir / "postwarden.dat");
    ASSERT_EQ(onDisk.size(), 1u);

    // A folder where the new file is laid out stops every save.
    BreakSaves(dir / "postwarden.dat");
    monitor.AddTopic("second", "", server.Url("/second"));
    monitor.MarkRead(0);
    ASSERT_EQ(failed.size(), 1) << "told once, not at every command";
    EXPECT_NE(failed.at(0).at(0).value<std::string>().find("postwarden.dat"), std::string::npos);

    MendSaves(dir / "postwarden.dat");
    monitor.EditTopic(1, "second, renamed", "", server.Url("/second"));
    onDisk.clear();
    LoadTopics(onDisk, dir / "postwarden.dat");
    ASSERT_EQ(onDisk.size(), 2u);
    EXPECT_EQ(onDisk[1].Name, "second, renamed");
}

TEST_F(MonitorTest, OpenAndMarkReadFollowTheStateRule) {
    WatchedPage("/a", "a");
    monitor.Topics()[0].State = tsNew;
    QSignalSpy opened(&monitor, &Monitor::TopicOpened);
    EXPECT_TRUE(monitor.ShowTopicState(0, tsRead, true)) << "keep-new keeps it new";
    monitor.MarkRead(0);
    EXPECT_EQ(monitor.Topics()[0].State, tsRead);
    monitor.Topics()[0].State = tsNew;
    monitor.OpenTopic(0);
    EXPECT_EQ(monitor.Topics()[0].State, tsRead);
    EXPECT_EQ(opened.size(), 1);
    monitor.OpenTopic(5); // no such topic: nothing happens
    EXPECT_EQ(opened.size(), 1);
}

} // namespace
