/*
 * Checks the loop that calls a tick function at a fixed interval without a window, first on its
 * own and then driving the scheduler. Run calls the tick on its caller's thread and returns the
 * number of ticks made, ending at a given count or after Stop. In the last test the scheduler's
 * hook counts harvested pages and calls Stop, so the ticker ends from inside its own tick.
 */
#include "monitor/HeadlessTicker.h"
#include "monitor/CheckScheduler.h"
#include "monitor/MonitorTestUtil.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using std::chrono::milliseconds;

TEST(HeadlessTicker, RunsTheGivenNumberOfTicksOnTheCallingThread) {
    HeadlessTicker ticker(milliseconds(1));
    const auto caller = std::this_thread::get_id();
    int ticks = 0;
    EXPECT_EQ(ticker.Run(
                  [&] {
                      EXPECT_EQ(std::this_thread::get_id(), caller);
                      ++ticks;
                  },
                  5),
              5);
    EXPECT_EQ(ticks, 5);
}

TEST(HeadlessTicker, StopsFromTheTickAndFromAnotherThread) {
    HeadlessTicker fromTick(milliseconds(1));
    int ticks = 0;
    EXPECT_EQ(fromTick.Run([&] {
        if (++ticks == 3) {
            fromTick.Stop();
        }
    }),
              3);

    // With an hour between ticks, only Stop can end Run in time. The other thread may call it
    // before Run has begun, so an early Stop has to count as well.
    HeadlessTicker fromOutside(std::chrono::hours(1));
    std::thread stopper([&] { fromOutside.Stop(); });
    EXPECT_EQ(fromOutside.Run([] { ADD_FAILURE() << "no tick within an hour"; }), 0);
    stopper.join();
}

// The engine on its own: a ticker drives the scheduler against a local
// server until every topic was checked twice.
TEST(HeadlessTicker, DrivesTheMonitorWithoutAWindow) {
    TestHttpServer server;
    TopicArray topics;
    for (int i = 0; i < 8; ++i) {
        const std::string path = "/page" + std::to_string(i);
        server.Set(path, TestHttpReply::Ok("<h1>page " + std::to_string(i) + "</h1>"));
        AddTopic(topics, "page", "", server.Url(path));
    }
    std::vector<int> harvested(topics.size());
    WorkerSlots workers(QuickOptions());
    HeadlessTicker ticker(milliseconds(5));
    SchedulerHooks hooks;
    hooks.CheckInterval = [] { return 0; };
    hooks.SetTopicFontColor = [&](int index, CaptionColour colour) {
        // The black caption is taken as the mark of a harvested check, counted per topic.
        if (colour == CaptionColour::Black) {
            ++harvested[static_cast<size_t>(index)];
        }
        if (std::all_of(harvested.begin(), harvested.end(), [](int n) { return n >= 2; })) {
            ticker.Stop();
        }
    };
    CheckScheduler scheduler(topics, workers, hooks);

    // The large count is only a limit, so that Run ends at some point even if a topic never gets
    // its second check.
    ticker.Run([&] { scheduler.Timer1Timer(); }, 1000000);

    for (const TopicTable& topic : topics) {
        EXPECT_EQ(topic.State, tsRead);
        EXPECT_EQ(topic.LastText, "page " + std::to_string(topic.Index));
        EXPECT_GE(harvested[static_cast<size_t>(topic.Index)], 2);
    }
}

} // namespace
