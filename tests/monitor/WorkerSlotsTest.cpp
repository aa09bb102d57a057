#include "monitor/WorkerSlots.h"
#include "monitor/SchedulerFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace {

using Mode = TestHttpReply::Mode;

void ExpectSixIdle(const WorkerSlots& slots) {
    for (int slot = 0; slot < WorkerSlots::Count; ++slot) {
        const TMyThread* worker = slots.Worker(slot);
        ASSERT_NE(worker, nullptr) << slot;
        EXPECT_EQ(worker->Phase.load(), wpIdle);
        EXPECT_EQ(worker->TopicIndex, -1);
        EXPECT_EQ(worker->PageUrl, "");
    }
}

TEST(WorkerSlots, FreeWithIdleWorkersMakesNoRequest) {
    TestHttpServer server;
    server.Set("/", TestHttpReply::Ok("x"));
    WorkerSlots slots(QuickOptions());
    ExpectSixIdle(slots);
    // Even a worker that was handed an address fetches nothing unless started.
    for (int slot = 0; slot < WorkerSlots::Count; ++slot) {
        slots.Worker(slot)->PageUrl = server.Url("/");
    }
    slots.FreeWorkers();
    for (int slot = 0; slot < WorkerSlots::Count; ++slot) {
        EXPECT_EQ(slots.Worker(slot), nullptr);
    }
    EXPECT_EQ(server.ConnectionCount(), 0u);

    slots.CreateWorkers();
    ExpectSixIdle(slots);
    EXPECT_EQ(slots.Worker(-1), nullptr);
    EXPECT_EQ(slots.Worker(WorkerSlots::Count), nullptr);
}

// Limits far beyond the test's wait, so that only cutting the fetches off
// can end them in time.
WorkerOptions PatientOptions() {
    WorkerOptions options = QuickOptions();
    options.ReadTimeoutMs = 600000;
    options.TotalTimeoutMs = 600000;
    return options;
}

class FreeDuringFetch : public SchedulerFixture {
protected:
    FreeDuringFetch() : SchedulerFixture({}, PatientOptions()) {}
};

TEST_F(FreeDuringFetch, CutsStalledAndTricklingFetchesOffAndDropsTheirResults) {
    TestHttpReply trickle = TestHttpReply::Ok(std::string(1000, 'x'));
    trickle.How = Mode::Trickle;
    trickle.TrickleMs = 200;
    const TestHttpReply modes[] = {TestHttpReply::Behaving(Mode::Silent),
                                   TestHttpReply::Behaving(Mode::Hold), trickle};
    for (int i = 0; i < WorkerSlots::Count; ++i) {
        Add("/stalled" + std::to_string(i), modes[i % 3]);
        Topics.back().State = tsRead;
        Topics.back().LastText = "stored text " + std::to_string(i);
        Topics.back().LastLength = static_cast<int32_t>(Topics.back().LastText.size());
    }

    Tick();
    ASSERT_EQ(DispatchedIn(0), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    ASSERT_TRUE(Server.WaitForRequests(WorkerSlots::Count));

    const auto start = std::chrono::steady_clock::now();
    Workers.FreeWorkers();
    const auto took = std::chrono::steady_clock::now() - start;
    // About a second at worst is the goal; the bound only catches a wait
    // for the servers, on a machine that may be busy.
    EXPECT_LT(took, std::chrono::seconds(10));

    Workers.CreateWorkers();
    ExpectSixIdle(Workers);
    Tick();
    Tick();
    for (int i = 0; i < WorkerSlots::Count; ++i) {
        const TopicTable& topic = Topics[static_cast<size_t>(i)];
        EXPECT_EQ(topic.LastText, "stored text " + std::to_string(i));
        EXPECT_EQ(topic.State, tsRead);
    }
    EXPECT_EQ(Notifies, 0);
    EXPECT_EQ(DispatchCount(), WorkerSlots::Count);
}

// Makes workers, except on the calls listed (counted from 1), which fail by
// throwing and by giving nothing, alternately.
WorkerSlots::WorkerFactory FailingOn(std::vector<int> failing) {
    auto calls = std::make_shared<int>(0);
    return [failing, calls](const WorkerOptions& options) -> std::unique_ptr<TMyThread> {
        const int call = ++*calls;
        for (size_t i = 0; i < failing.size(); ++i) {
            if (failing[i] == call) {
                if (i % 2 == 0) {
                    throw std::runtime_error("no thread today");
                }
                return nullptr;
            }
        }
        return std::make_unique<TMyThread>(options);
    };
}

class EmptySlots : public SchedulerFixture {
protected:
    EmptySlots() : SchedulerFixture(FailingOn({2, 4})) {}
};

TEST_F(EmptySlots, AreSkippedAndFilledAgain) {
    ASSERT_EQ(Workers.Worker(1), nullptr);
    ASSERT_EQ(Workers.Worker(3), nullptr);
    Interval = 0;
    // The first four answers wait until the tick is over: a fetch that ended
    // within the tick would be harvested there and free its slot early.
    for (int i = 0; i < 10; ++i) {
        Add("/p" + std::to_string(i),
            i < 4 ? TestHttpReply::Behaving(Mode::Hold) : TestHttpReply::Ok("text"));
    }

    // Four workers for ten due topics; the empty slots are refilled at the
    // end of the tick, when harvested slots get their fresh workers.
    Tick();
    Server.Release();
    Settle();
    EXPECT_EQ(DispatchedIn(0), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_NE(Workers.Worker(1), nullptr);
    EXPECT_NE(Workers.Worker(3), nullptr);

    // The four finished workers wait for this tick's harvest; the two new
    // ones take the topics that were passed over.
    TickAndSettle();
    EXPECT_EQ(DispatchedIn(1), (std::vector<int>{4, 5}));
    EXPECT_EQ(Server.RequestCount(), 6u);
}

} // namespace
