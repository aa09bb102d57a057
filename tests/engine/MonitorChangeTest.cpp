// What changed, through the monitor: a thread that grows by posts, the
// side file across a restart, reading, and results that arrive for topics
// that were edited or deleted meanwhile.
#include "engine/Monitor.h"

#include "change/HtmlLibrary.h"
#include "change/SeenTextFile.h"
#include "support/Patience.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

std::string Thread(int posts) {
    std::string page = "<html><head><title>Carburettor thread</title></head><body>";
    for (int i = 1; i <= posts; ++i) {
        page += "<div class=post><b>member" + std::to_string(i) + "</b> wrote:<p>Post number " +
                std::to_string(i) + " about the float height.</p></div>";
    }
    return page + "</body></html>";
}

MonitorOptions Options(const std::filesystem::path& file) {
    MonitorOptions options;
    options.DataFile = file;
    return options;
}

struct MonitorChangeTest : testing::Test {
    std::unique_ptr<Monitor> Start() {
        auto monitor = std::make_unique<Monitor>(Options(dir / "postwarden.dat"));
        monitor->Pause();
        monitor->Settings().CheckInterval = 1000; // only the checks a test asks for
        monitor->LoadTopics();
        return monitor;
    }

    // Checks the topic now and waits until its result and its text are in.
    static void CheckAndSettle(Monitor& monitor, int index) {
        const int checks = monitor.Topics()[size_t(index)].CheckCount;
        monitor.CheckTopic(index);
        monitor.Run();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return monitor.Topics()[size_t(index)].CheckCount > checks &&
                       monitor.Topics()[size_t(index)].Countdown > 0 && !monitor.Changes().Busy();
            },
            WaitMs));
        QTest::qWait(2 * TickMs); // the harvest's result is delivered through the event loop
        monitor.Pause();
    }

    TempDir dir;
    TestHttpServer server;
};

TEST_F(MonitorChangeTest, AThreadThatGrowsShowsOnlyItsNewPostsAcrossARestart) {
    server.Set("/thread", TestHttpReply::Ok(Thread(2)));
    {
        auto monitor = Start();
        monitor->AddTopic("thread", "", server.Url("/thread"));
        CheckAndSettle(*monitor, 0);
        EXPECT_EQ(monitor->Topics()[0].State, tsRead);
        EXPECT_EQ(monitor->Change(0), nullptr) << "the first text is the baseline";

        server.Set("/thread", TestHttpReply::Ok(Thread(3)));
        QSignalSpy ready(monitor.get(), &Monitor::TopicChangeReady);
        CheckAndSettle(*monitor, 0);
        ASSERT_EQ(monitor->Topics()[0].State, tsNew);
        ASSERT_GE(ready.size(), 1);
        EXPECT_EQ(ready.at(0).at(0).toInt(), 0);
        const TopicChange* change = monitor->Change(0);
        ASSERT_NE(change, nullptr);
        EXPECT_EQ(change->FirstAdded(), "member3 wrote:\nPost number 3 about the float height.");
        EXPECT_EQ(change->FirstAddedPassage(), "member3 wrote:");
        // Written as the data file is; the process may die from here on.
        monitor->SaveTopics(TopicSaver::Telling::Never);
    }
    ASSERT_TRUE(std::filesystem::exists(dir / "postwarden.seen"));

    // The next run: the topic is still new and its change is made again
    // from the side file.
    auto monitor = Start();
    ASSERT_EQ(monitor->Topics().size(), 1u);
    EXPECT_EQ(monitor->Topics()[0].State, tsNew);
    EXPECT_EQ(monitor->Changes().LoadNote(), "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->Change(0) != nullptr; }, WaitMs));
    EXPECT_EQ(
        monitor->Change(0)->FirstAddedLines(5),
        (std::vector<std::string>{"member3 wrote:", "Post number 3 about the float height."}));

    // A second post before the user reads: both are what changed.
    server.Set("/thread", TestHttpReply::Ok(Thread(4)));
    CheckAndSettle(*monitor, 0);
    ASSERT_NE(monitor->Change(0), nullptr);
    EXPECT_EQ(monitor->Change(0)->FirstAddedLines(9).size(), 4u);

    // Reading empties it, and it stays empty after the next unchanged check.
    QSignalSpy ready(monitor.get(), &Monitor::TopicChangeReady);
    monitor->MarkRead(0);
    EXPECT_EQ(ready.size(), 1);
    EXPECT_EQ(monitor->Change(0), nullptr);
    CheckAndSettle(*monitor, 0);
    EXPECT_EQ(monitor->Topics()[0].State, tsRead);
    EXPECT_EQ(monitor->Change(0), nullptr);
}

// The parser goes when no page has needed it for a while and is loaded
// afresh for the next change: what it then reads is as good as the first
// time, change after change.
TEST_F(MonitorChangeTest, PostsAddedAfterTheParserWasLetGoAreStillWhatChanged) {
    MonitorOptions options = Options(dir / "postwarden.dat");
    options.ParserLinger = std::chrono::milliseconds(200);
    Monitor monitor(options);
    monitor.Pause();
    monitor.Settings().CheckInterval = 1000;
    monitor.LoadTopics();
    server.Set("/thread", TestHttpReply::Ok(Thread(2)));
    monitor.AddTopic("thread", "", server.Url("/thread"));
    CheckAndSettle(monitor, 0);
    for (int posts = 3; posts <= 4; ++posts) {
        ASSERT_TRUE(QTest::qWaitFor([] { return !HtmlLibrary::Loaded(); }, WaitMs))
            << "the parser stayed after " << posts - 1 << " posts";
        server.Set("/thread", TestHttpReply::Ok(Thread(posts)));
        CheckAndSettle(monitor, 0);
        ASSERT_EQ(monitor.Topics()[0].State, tsNew) << posts;
        ASSERT_NE(monitor.Change(0), nullptr) << posts;
        const std::string number = std::to_string(posts);
        EXPECT_EQ(monitor.Change(0)->FirstAddedLines(5),
                  (std::vector<std::string>{"member" + number + " wrote:",
                                            "Post number " + number + " about the float height."}));
        monitor.MarkRead(0);
    }
}

TEST_F(MonitorChangeTest, MarkupAloneIsNoChangeToShow) {
    // The stored text keeps a script's code; the readable text drops it.
    server.Set("/p", TestHttpReply::Ok("<script>var build = 1;</script><p>Same words.</p>"));
    auto monitor = Start();
    monitor->AddTopic("p", "", server.Url("/p"));
    CheckAndSettle(*monitor, 0);
    server.Set("/p", TestHttpReply::Ok("<script>var build = 20261217;</script><p>Same words.</p>"));
    CheckAndSettle(*monitor, 0);
    EXPECT_EQ(monitor->Topics()[0].State, tsNew) << "the change test decides, as before";
    EXPECT_EQ(monitor->Change(0), nullptr);
}

TEST_F(MonitorChangeTest, ADamagedSideFileLosesOnlyWhatChanged) {
    server.Set("/a", TestHttpReply::Ok(Thread(1)));
    {
        auto monitor = Start();
        monitor->AddTopic("a", "", server.Url("/a"));
        CheckAndSettle(*monitor, 0);
        server.Set("/a", TestHttpReply::Ok(Thread(2)));
        CheckAndSettle(*monitor, 0);
        ASSERT_NE(monitor->Change(0), nullptr);
        monitor->SaveTopics(TopicSaver::Telling::Never);
    }
    const std::filesystem::path side = dir / "postwarden.seen";
    std::filesystem::resize_file(side, std::filesystem::file_size(side) - 3);

    auto monitor = Start();
    QSignalSpy failed(monitor.get(), &Monitor::SaveFailed);
    ASSERT_EQ(monitor->Topics().size(), 1u);
    EXPECT_EQ(monitor->Topics()[0].State, tsNew);
    EXPECT_EQ(monitor->Topics()[0].Name, "a");
    EXPECT_EQ(monitor->Changes().LoadNote(), "damaged at entry 1 of 1");
    QTest::qWait(2 * TickMs);
    EXPECT_EQ(monitor->Change(0), nullptr);
    EXPECT_EQ(failed.size(), 0);
    // The next save writes a whole side file again.
    monitor->MarkRead(0);
    monitor->Changes().WaitForSaves();
    EXPECT_EQ(SeenTextFile::Read(side).Note, "");
}

// Results of jobs under way for a topic that is then edited or deleted
// are dropped; the others land where their topics now stand.
TEST(ChangeTracker, ResultsForEditedOrDeletedTopicsAreDropped) {
    TopicArray topics;
    for (const char* name : {"edited", "deleted", "kept"}) {
        AddLoadedTopic(topics, {.Name = name,
                                .Url = std::string("http://127.0.0.1/") + name,
                                .State = tsNew,
                                .LastLength = 1,
                                .LastText = "x"});
    }
    ChangeTracker tracker(topics);
    QSignalSpy ready(&tracker, &ChangeTracker::ChangeReady);
    for (int i = 0; i < 3; ++i) {
        std::string first = "<p>first</p>";
        tracker.Fetched(i, true, first, "");
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tracker.Busy(); }, WaitMs));
    QTest::qWait(50);
    // The results can only come back through the event loop, which does
    // not run before the table has changed.
    std::string large;
    while (large.size() < (size_t{64} << 10)) {
        large += "<p>line " + std::to_string(large.size()) + "</p>";
    }
    for (int i = 0; i < 3; ++i) {
        std::string body = large + "<p>new</p>";
        tracker.Fetched(i, true, body, "");
    }
    tracker.Edited(0);
    RemoveTopic(topics, 1);
    tracker.Removed(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tracker.Busy(); }, WaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready.size() >= 1; }, WaitMs));
    QTest::qWait(50);
    ASSERT_EQ(ready.size(), 1);
    EXPECT_EQ(ready.at(0).at(0).toInt(), 1) << "the kept topic, at its new place";
    EXPECT_EQ(tracker.Change(0), nullptr);
    ASSERT_NE(tracker.Change(1), nullptr);
    EXPECT_EQ(tracker.Change(1)->FirstAddedPassage(), "line 0");
}

} // namespace
