// Slow pages leave the six slots to the other topics: a fetch that runs long
// moves to the slow lane, bounded in count and bytes, and its topic is not
// fetched again until it ends. Ticks are driven by hand (the lane counts
// ticks, not wall-clock time), with the quick fetches settled between ticks,
// so that the counts below do not depend on the machine's speed.
#include "SchedulerFixture.h"
#include "monitor/FetchLoop.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Mode = TestHttpReply::Mode;

constexpr int SlowPages = 20;
constexpr int NormalPages = 10;

// Bounds far beyond the test's length: only the lane can get these fetches
// out of the way, and only cutting them off can end them.
WorkerOptions PatientOptions() {
    WorkerOptions options = QuickOptions();
    options.ReadTimeoutMs = 600000;
    options.TotalTimeoutMs = 600000;
    return options;
}

// A page of 200 KB that comes about a byte a millisecond (about 1 KB/s):
// it would take minutes.
TestHttpReply Trickling() {
    TestHttpReply reply = TestHttpReply::Ok(std::string(200000, 'x'));
    reply.How = Mode::Trickle;
    reply.TrickleMs = 1;
    return reply;
}

class SlowLane : public SchedulerFixture {
protected:
    SlowLane() : SchedulerFixture({}, PatientOptions()) { Interval = 0; }

    // Twenty trickling pages first in the table (the order that starved the
    // rest longest), then ten quick ones.
    void AddPages() {
        for (int i = 0; i < SlowPages; ++i) {
            Add("/slow" + std::to_string(i), Trickling());
        }
        for (int i = 0; i < NormalPages; ++i) {
            Add("/page" + std::to_string(i), TestHttpReply::Ok("<p>page " + std::to_string(i)));
        }
    }

    std::vector<int> Slow() const {
        std::vector<int> slow;
        for (int i = 0; i < SlowPages; ++i) {
            slow.push_back(i);
        }
        return slow;
    }

    // One tick, then wait for every quick fetch to end.
    void Step() {
        Tick();
        SettleExcept(Slow());
    }

    // Harvests of each topic so far, from the caption turning black.
    std::map<int, int> Harvests() const {
        std::map<int, int> counts;
        for (const Colour& c : Colours) {
            counts[c.Index] += c.Value == CaptionColour::Black ? 1 : 0;
        }
        return counts;
    }

    int FirstHarvestTick(int index) const {
        for (const Colour& c : Colours) {
            if (c.Index == index && c.Value == CaptionColour::Black) {
                return c.Tick;
            }
        }
        return -1;
    }

    // Fetches of `index` under way, in the slots and in the lane.
    int Holding(int index) const {
        int count = WorkersOn(index);
        for (int i = 0; i < Workers.LaneCount(); ++i) {
            count += Workers.LaneWorker(i)->TopicIndex == index ? 1 : 0;
        }
        return count;
    }
};

TEST_F(SlowLane, QuickTopicsKeepTheirChecksBesideTwentyTricklingPages) {
    AddPages();
    // 90 s of ticks.
    for (int tick = 0; tick < 180; ++tick) {
        Step();
        ASSERT_LE(Workers.LaneCount(), WorkerSlots::LaneMaxFetches);
        for (int i = 0; i < SlowPages; ++i) {
            // A topic in the lane is not fetched again while it is there.
            ASSERT_LE(Holding(i), 1) << "topic " << i << " at tick " << tick;
        }
    }
    const std::map<int, int> harvests = Harvests();
    for (int i = SlowPages; i < SlowPages + NormalPages; ++i) {
        const int first = FirstHarvestTick(i);
        EXPECT_GE(first, 0) << "topic " << i;
        EXPECT_LE(first, 30) << "topic " << i << ": its first check came after 15 s of ticks";
        EXPECT_GE(harvests.count(i) ? harvests.at(i) : 0, 10) << "topic " << i;
        EXPECT_EQ(Topics[static_cast<size_t>(i)].State, tsRead);
    }
    // Every trickling page was taken out of the slots, none finished.
    EXPECT_EQ(Workers.LaneCount(), SlowPages);
    for (int i = 0; i < SlowPages; ++i) {
        EXPECT_EQ(harvests.count(i) ? harvests.at(i) : 0, 0) << "topic " << i;
        EXPECT_EQ(Holding(i), 1) << "topic " << i;
    }

    // Delete and Exit: freeing the workers cuts every fetch off, the lane's
    // too, and drops their results; nothing is left running.
    Workers.FreeWorkers();
    EXPECT_EQ(Workers.LaneCount(), 0);
    EXPECT_EQ(FetchLoop::Pending(), 0);
    Workers.CreateWorkers();
    Tick();
    for (int i = 0; i < SlowPages; ++i) {
        EXPECT_EQ(Topics[static_cast<size_t>(i)].State, tsRead) << "topic " << i;
        EXPECT_EQ(Topics[static_cast<size_t>(i)].LastLength, 0) << "topic " << i;
    }
}

TEST_F(SlowLane, AFetchThatEndsInTheLaneIsHarvestedAndItsTopicComesDueAgain) {
    // Quick pages keep the slots wanted, so the held one leaves early.
    TestHttpReply held = TestHttpReply::Ok("<b>held</b>");
    held.How = Mode::Hold;
    Add("/held", held);
    for (int i = 0; i < NormalPages; ++i) {
        Add("/page" + std::to_string(i), TestHttpReply::Ok("<p>page " + std::to_string(i)));
    }
    for (int tick = 0; tick < 2 * Scheduler.LaneEarlyTicks; ++tick) {
        Tick();
        SettleExcept({0});
    }
    ASSERT_EQ(Workers.LaneCount(), 1);
    ASSERT_EQ(Workers.LaneWorker(0)->TopicIndex, 0);
    EXPECT_EQ(Harvests()[0], 0);

    Server.Release();
    ASSERT_TRUE(WaitUntil(
        [this] { return Workers.LaneWorker(0)->Phase.load(std::memory_order_acquire) == wpDone; }));
    Tick();
    Settle();
    EXPECT_EQ(Workers.LaneCount(), 0);
    EXPECT_EQ(Harvests()[0], 1);
    EXPECT_EQ(Topics[0].State, tsRead);
    EXPECT_EQ(Topics[0].LastText, "held");
    // Due all along, it goes out again as soon as a slot is idle (the quick
    // pages took every slot in the harvest's tick).
    for (int tick = 0; tick < 2; ++tick) {
        Tick();
        Settle();
    }
    int fetchesOfHeld = 0;
    for (const TestHttpRequest& request : Server.Requests()) {
        fetchesOfHeld += request.Target == "/held" ? 1 : 0;
    }
    EXPECT_EQ(fetchesOfHeld, 2);
}

TEST_F(SlowLane, WithNoTopicWaitingAFetchKeepsItsSlotUntilTheLaneThreshold) {
    Add("/held", TestHttpReply::Behaving(Mode::Hold));
    Interval = 1000;
    for (int tick = 0; tick < Scheduler.LaneAfterTicks; ++tick) {
        Tick();
        EXPECT_EQ(Workers.LaneCount(), 0) << "tick " << tick;
    }
    Tick();
    EXPECT_EQ(Workers.LaneCount(), 1);
    EXPECT_EQ(WorkersOn(0), 0);
    Server.Release();
}

TEST_F(SlowLane, TakesNoMoreThanItsCountAndTheRestStayInTheirSlots) {
    const int pages = WorkerSlots::LaneMaxFetches + WorkerSlots::Count;
    for (int i = 0; i < pages; ++i) {
        Add("/slow" + std::to_string(i), Trickling());
    }
    for (int tick = 0; tick < 2 * WorkerSlots::LaneMaxFetches; ++tick) {
        Tick();
        ASSERT_LE(Workers.LaneCount(), WorkerSlots::LaneMaxFetches);
    }
    EXPECT_EQ(Workers.LaneCount(), WorkerSlots::LaneMaxFetches);
    for (int slot = 0; slot < WorkerSlots::Count; ++slot) {
        EXPECT_EQ(Workers.Worker(slot)->Phase.load(std::memory_order_acquire), wpBusy);
    }
    for (int i = 0; i < pages; ++i) {
        EXPECT_EQ(Holding(i), 1) << "topic " << i;
    }
}

} // namespace

// The lane's byte bound: a page that joins a shared budget fails once the
// bodies together pass it, says so, and gives its bytes back.
TEST(SharedBodyBudget, AFetchThatPassesTheSharedBoundFailsAndGivesItsBytesBack) {
    TestHttpServer server;
    server.Set("/big", TestHttpReply::Ok(std::string(50000, 'x')));
    server.Set("/small", TestHttpReply::Ok(std::string(1000, 'x')));
    SharedBodyBudget budget(20000);
    ASSERT_TRUE(budget.Take(5000)); // another lane fetch holds some already

    HttpClient big(QuickOptions());
    big.JoinBudget(&budget);
    std::string body;
    EXPECT_FALSE(big.Get(server.Url("/big"), body));
    EXPECT_EQ(big.LastResult(), HttpClient::Result::OverBudget);
    EXPECT_NE(big.LastReason().find("slow pages together larger than"), std::string::npos)
        << big.LastReason();
    EXPECT_EQ(budget.Used(), 5000u);

    HttpClient small(QuickOptions());
    small.JoinBudget(&budget);
    EXPECT_TRUE(small.Get(server.Url("/small"), body));
    EXPECT_EQ(body.size(), 1000u);
    EXPECT_EQ(budget.Used(), 5000u);
    EXPECT_FALSE(budget.Take(15001));
    EXPECT_TRUE(budget.Take(15000));
}
