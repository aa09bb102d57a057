#include "monitor/CheckScheduler.h"
#include "monitor/PageText.h"
#include "monitor/SchedulerFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <algorithm>
#include <climits>
#include <map>
#include <string>
#include <vector>

namespace {

using Mode = TestHttpReply::Mode;

TEST(ApplyTopicState, StateRule) {
    const struct {
        uint8_t was;
        uint8_t given;
        bool keepNew;
        uint8_t is;
        bool result;
    } cases[] = {
        {tsNew, tsFailed, true, tsNew, true},      {tsNew, tsRead, true, tsNew, true},
        {tsNew, tsRead, false, tsRead, false},     {tsRead, tsNew, true, tsNew, true},
        {tsRead, tsFailed, true, tsFailed, false}, {tsFailed, tsRead, true, tsRead, false},
        {tsFailed, tsNew, false, tsNew, true},
    };
    for (const auto& c : cases) {
        TopicArray topics;
        AddTopic(topics, "n", "d", "u");
        topics[0].State = c.was;
        EXPECT_EQ(ApplyTopicState(topics, 0, c.given, c.keepNew), c.result);
        EXPECT_EQ(topics[0].State, c.is);
    }
    TopicArray none;
    EXPECT_FALSE(ApplyTopicState(none, 0, tsNew, true));
}

class SchedulerTick : public SchedulerFixture {};

TEST_F(SchedulerTick, EmptyTableChangesNothing) {
    Tick();
    TickAndSettle();
    EXPECT_TRUE(Colours.empty());
    EXPECT_EQ(Notifies, 0);
    EXPECT_EQ(Server.ConnectionCount(), 0u);
}

TEST_F(SchedulerTick, IntervalThreeTiming) {
    Interval = 3;
    Add("/t");
    std::vector<int32_t> countdowns;
    std::vector<int> dispatchTicks;
    for (int tick = 0; tick < 9; ++tick) {
        TickAndSettle();
        countdowns.push_back(Topics[0].Countdown);
        if (!DispatchedIn(tick).empty()) {
            dispatchTicks.push_back(tick);
        }
    }
    EXPECT_EQ(countdowns, (std::vector<int32_t>{3, 2, 1, 0, 3, 2, 1, 0, 3}));
    EXPECT_EQ(dispatchTicks, (std::vector<int>{0, 4, 8}));
    // A single topic is never rebased.
    EXPECT_EQ(Topics[0].CheckCount, 3);
    // Red from the dispatching tick, black from the harvesting one.
    const std::vector<Colour> expected = {
        {0, 0, CaptionColour::Red},   {1, 0, CaptionColour::Black}, {4, 0, CaptionColour::Red},
        {5, 0, CaptionColour::Black}, {8, 0, CaptionColour::Red},
    };
    EXPECT_EQ(Colours, expected);
    EXPECT_EQ(Server.RequestCount(), 3u);
}

TEST_F(SchedulerTick, TenDueTopicsAndSixIdleWorkers) {
    Interval = 2;
    const int32_t counts[10] = {0, 0, 1, 0, 2, 0, 0, 1, 0, 0};
    for (int i = 0; i < 10; ++i) {
        Add("/p" + std::to_string(i));
        Topics[static_cast<size_t>(i)].CheckCount = counts[i];
    }

    // The six with the fewest dispatches; 9 loses the tie to earlier ones.
    TickAndSettle();
    EXPECT_EQ(DispatchedIn(0), (std::vector<int>{0, 1, 3, 5, 6, 8}));
    for (const TopicTable& topic : Topics) {
        EXPECT_EQ(topic.Countdown, Interval) << topic.Index;
    }
    // The others wait a full N + 1 ticks.
    TickAndSettle();
    TickAndSettle();
    EXPECT_TRUE(DispatchedIn(1).empty());
    EXPECT_TRUE(DispatchedIn(2).empty());
    // Passed over once, 9 now has the fewest dispatches of all.
    TickAndSettle();
    EXPECT_EQ(DispatchedIn(3), (std::vector<int>{9, 0, 1, 2, 3, 5}));
    EXPECT_EQ(Server.RequestCount(), 12u);
}

TEST_F(SchedulerTick, TopicStillFetchedStaysDueAndGoesOutAfterItsHarvest) {
    Interval = 0;
    TestHttpReply first = TestHttpReply::Ok("the first answer");
    first.How = Mode::Hold;
    Server.SetSequence("/busy", {first, TestHttpReply::Ok("the second answer, much longer")});
    AddTopic(Topics, "busy", "", Server.Url("/busy"));

    Tick();
    ASSERT_TRUE(Server.WaitForRequests(1));
    // Due in every tick, yet no second worker takes it while the first
    // holds it, and it stays due meanwhile.
    for (int i = 0; i < 4; ++i) {
        Tick();
        EXPECT_EQ(Topics[0].Countdown, 0);
        EXPECT_EQ(WorkersOn(0), 1);
    }
    EXPECT_EQ(DispatchCount(), 1);

    Server.Release();
    ASSERT_TRUE(WaitUntil([this] { return Workers.Worker(0)->Phase.load() == wpDone; }));
    Tick(); // harvests it; not dispatched in the same tick
    EXPECT_EQ(Topics[0].LastText, "the first answer");
    EXPECT_EQ(DispatchCount(), 1);
    EXPECT_EQ(Topics[0].Countdown, 0);
    TickAndSettle(); // the first tick after the harvest sends it out
    EXPECT_EQ(DispatchedIn(6), std::vector<int>{0});
    Tick();
    EXPECT_EQ(Topics[0].LastText, "the second answer, much longer");
    EXPECT_EQ(Topics[0].State, tsNew);
    EXPECT_EQ(Server.RequestCount(), 2u);
}

TEST_F(SchedulerTick, SlowTopicHoldsOneWorkerAndTheOthersGoOn) {
    Interval = 0;
    TestHttpReply trickle = TestHttpReply::Ok(std::string(400, 'x'));
    trickle.How = Mode::Trickle;
    trickle.TrickleMs = 100;
    Add("/slow", trickle);
    for (int i = 0; i < 7; ++i) {
        Add("/p" + std::to_string(i));
    }

    constexpr int TickCount = 30;
    for (int i = 0; i < TickCount; ++i) {
        Tick();
        EXPECT_LE(WorkersOn(0), 1) << "tick " << i;
        SettleExcept({0});
    }
    // The trickle lasts far longer than these ticks, so the slow topic went
    // out once; the others shared the five other workers all along.
    std::map<std::string, int> requests;
    for (const TestHttpRequest& request : Server.Requests()) {
        ++requests[request.Target];
    }
    EXPECT_EQ(requests["/slow"], 1);
    for (int i = 0; i < 7; ++i) {
        // Five workers, one fetch every two ticks each, shared by seven.
        EXPECT_GE(requests["/p" + std::to_string(i)], 8) << i;
        EXPECT_EQ(Topics[static_cast<size_t>(i) + 1].State, tsRead) << i;
    }
    EXPECT_EQ(Topics[0].LastLength, 0);
}

TEST_F(SchedulerTick, NegativeIntervalOnlyCommandsMakeTopicsDue) {
    Interval = -1;
    Add("/now");
    Add("/later");
    Topics[1].Countdown = 3;
    for (int tick = 0; tick < 10; ++tick) {
        TickAndSettle();
    }
    // The first is due at once, the second once its countdown ran out;
    // after that neither comes due by counting.
    EXPECT_EQ(DispatchedIn(0), std::vector<int>{0});
    EXPECT_EQ(DispatchedIn(3), std::vector<int>{1});
    EXPECT_EQ(DispatchCount(), 2);
    EXPECT_EQ(Topics[0].Countdown, -1);

    CheckTopicNow(Topics, 0);
    TickAndSettle();
    EXPECT_EQ(DispatchedIn(10), std::vector<int>{0});
}

TEST_F(SchedulerTick, TopicUrlStaysAsTyped) {
    Server.Set("/bare", TestHttpReply::Ok("bare page"));
    const std::string typed = Server.HostPort() + "/bare";
    AddTopic(Topics, "bare", "", typed);
    TickAndSettle();
    TickAndSettle();
    EXPECT_EQ(Topics[0].Url, typed);
    EXPECT_EQ(Topics[0].LastText, "bare page");
    EXPECT_EQ(Topics[0].State, tsRead);
}

TEST_F(SchedulerTick, CountdownExtremesDoNotOverflow) {
    Interval = 7;
    Add("/a");
    Add("/b");
    Topics[0].Countdown = INT32_MIN;
    Topics[1].Countdown = INT32_MAX;
    Tick();
    EXPECT_EQ(Topics[0].Countdown, 7);
    EXPECT_EQ(Topics[1].Countdown, INT32_MAX - 1);
    EXPECT_TRUE(Colours.empty());
}

// Bounds small enough for a test: 1 MiB of body, 3 s in all.
WorkerOptions SmallBounds() {
    WorkerOptions options = QuickOptions();
    options.MaxBodyBytes = size_t{1} << 20;
    options.TotalTimeoutMs = 3000;
    return options;
}

class BoundedFetches : public SchedulerFixture {
protected:
    BoundedFetches() : SchedulerFixture({}, SmallBounds()) {}
};

TEST_F(BoundedFetches, EndlessOversizeAndEverlastingPagesFailAndKeepTheirText) {
    TestHttpReply endless = TestHttpReply::Behaving(Mode::Endless);
    endless.Body = std::string(64 * 1024, 'e');
    TestHttpReply trickle = TestHttpReply::Ok(std::string(120, 't'));
    trickle.How = Mode::Trickle;
    trickle.TrickleMs = 100;
    Add("/endless", endless);
    Add("/oversize", TestHttpReply::Ok(std::string((size_t{1} << 20) + 1, 'o')));
    Add("/trickle", trickle);
    Add("/fine", TestHttpReply::Ok("a page of the usual kind, longer than before"));
    for (TopicTable& topic : Topics) {
        topic.State = tsRead;
        topic.LastText = "what the page said before";
        topic.LastLength = static_cast<int32_t>(topic.LastText.size());
    }

    TickAndSettle();
    Tick();
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Topics[i].State, tsFailed) << i;
        EXPECT_EQ(Topics[i].LastText, "what the page said before") << i;
    }
    EXPECT_EQ(Topics[3].State, tsNew);
    EXPECT_EQ(Notifies, 1);
}

TEST_F(BoundedFetches, TextsBeyondTheSharedBudgetFailAndKeepWhatTheyHad) {
    // Room for 100 bytes of text in all: the first two pages fit, the third
    // does not and fails with its old text; a smaller text always fits.
    Scheduler.MaxKeptText = 100;
    Add("/a", TestHttpReply::Ok(std::string(40, 'a')));
    Add("/b", TestHttpReply::Ok(std::string(40, 'b')));
    Add("/c", TestHttpReply::Ok(std::string(40, 'c')));
    Topics[2].LastText = "old";
    Topics[2].LastLength = 3;
    Topics[2].State = tsRead;
    TickAndSettle();
    Tick();
    EXPECT_EQ(Topics[0].LastText, std::string(40, 'a'));
    EXPECT_EQ(Topics[1].LastText, std::string(40, 'b'));
    EXPECT_EQ(Topics[2].State, tsFailed);
    EXPECT_EQ(Topics[2].LastText, "old");
    EXPECT_EQ(Topics[2].LastLength, 3);
    EXPECT_EQ(Topics[2].FailReason,
              "no room for the page's text: all topics together keep at most 100 bytes");

    // The first page shrinks: that frees room, and the third then fits.
    Server.Set("/a", TestHttpReply::Ok(std::string(10, 'a')));
    CheckTopicNow(Topics, 0);
    TickAndSettle();
    Tick();
    EXPECT_EQ(Topics[0].LastText.size(), 10u);
    CheckTopicNow(Topics, 2);
    TickAndSettle();
    Tick();
    EXPECT_EQ(Topics[2].LastText, std::string(40, 'c'));
    EXPECT_EQ(Topics[2].State, tsNew);

    // A table that holds more than the budget (an older file) may shrink.
    Scheduler.MaxKeptText = 10;
    Server.Set("/b", TestHttpReply::Ok(std::string(30, 'b')));
    CheckTopicNow(Topics, 1);
    TickAndSettle();
    Tick();
    EXPECT_EQ(Topics[1].LastText, std::string(30, 'b'));
}

class SlowPages : public SchedulerFixture {
protected:
    // Trickling pages end within about two seconds by the low-speed limit.
    static WorkerOptions TrickleBounds() {
        WorkerOptions options = QuickOptions();
        options.LowSpeedLimit = 100;
        options.LowSpeedTimeSeconds = 1;
        return options;
    }
    SlowPages() : SchedulerFixture({}, TrickleBounds()) {}

    int BusyOnSlowTopics(int slowCount) const {
        int busy = 0;
        for (int slot = 0; slot < WorkerSlots::Count; ++slot) {
            const TMyThread* worker = Workers.Worker(slot);
            busy += worker && worker->Phase.load() == wpBusy && worker->TopicIndex < slowCount;
        }
        return busy;
    }
};

TEST_F(SlowPages, NeverTakeMoreThanFourWorkersOnceKnown) {
    // Six pages that trickle a byte every 100 ms for ever, first in the
    // table, beside six ordinary ones, at interval 0. Ticks come every
    // 20 ms, so a trickle runs for far more than the ticks that make a
    // fetch slow.
    Interval = 0;
    constexpr int SlowCount = 6;
    TestHttpReply trickle = TestHttpReply::Ok(std::string(100000, 't'));
    trickle.How = Mode::Trickle;
    trickle.TrickleMs = 100;
    for (int i = 0; i < SlowCount; ++i) {
        Add("/slow" + std::to_string(i), trickle);
    }
    for (int i = 0; i < 6; ++i) {
        Add("/p" + std::to_string(i));
    }
    // The first round: every trickle goes out and holds its worker.
    Tick();
    EXPECT_EQ(BusyOnSlowTopics(SlowCount), SlowCount);
    ASSERT_TRUE(WaitUntil([&] {
        Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return std::all_of(Topics.begin(), Topics.begin() + SlowCount,
                           [](const TopicTable& t) { return t.State == tsFailed; });
    }));
    for (int i = 0; i < SlowCount; ++i) {
        EXPECT_TRUE(Topics[static_cast<size_t>(i)].SlowFetch) << i;
    }
    // From now on two workers always stay for the ordinary pages, which go
    // out again and again while the trickles come and go.
    const int before = DispatchCount();
    std::map<int, int> dispatches;
    for (int i = 0; i < 300; ++i) {
        Tick();
        ASSERT_LE(BusyOnSlowTopics(SlowCount), CheckScheduler::MaxSlowFetches) << "tick " << i;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const Colour& c : Colours) {
        if (c.Value == CaptionColour::Red && c.Tick >= Ticks - 300) {
            ++dispatches[c.Index];
        }
    }
    EXPECT_GT(DispatchCount(), before);
    for (int i = SlowCount; i < SlowCount + 6; ++i) {
        EXPECT_GE(dispatches[i], 10) << i;
        EXPECT_FALSE(Topics[static_cast<size_t>(i)].SlowFetch) << i;
    }
}

// One topic through one fetch: dispatch in one tick, harvest in the next.
class SchedulerHarvest : public SchedulerFixture {
protected:
    // The table holds one topic at /t, in `state`, with `lastText` stored
    // (empty: never fetched).
    void OnlyTopic(uint8_t state, const std::string& lastText) {
        Topics.clear();
        AddTopic(Topics, "t", "", Server.Url("/t"));
        Topics[0].State = state;
        Topics[0].LastText = lastText;
        Topics[0].LastLength = static_cast<int32_t>(lastText.size());
    }

    void Check(const TestHttpReply& reply) {
        Server.Set("/t", reply);
        CheckTopicNow(Topics, 0);
        TickAndSettle();
        Tick();
    }
};

TEST_F(SchedulerHarvest, Cases) {
    const std::string stored = "stored text of the page";
    const std::string sameLength = "stored TEXT of the page";
    const std::string fewBytesMore = "stored text of the page!!";
    const std::string longer = "stored text of the page with a new reply";
    const struct {
        const char* what;
        uint8_t state;
        std::string lastText; // empty: a first fetch
        TestHttpReply reply;
        uint8_t outState;
        std::string outText;
        int notifies;
    } cases[] = {
        {"failed, read", tsRead, stored, TestHttpReply::WithStatus(500), tsFailed, stored, 0},
        {"failed, new", tsNew, stored, TestHttpReply::WithStatus(404), tsNew, stored, 0},
        {"failed, first", tsRead, "", TestHttpReply::WithStatus(404), tsFailed, "", 0},
        {"first fetch, read", tsRead, "", TestHttpReply::Ok(stored), tsRead, stored, 0},
        {"first fetch, failed", tsFailed, "", TestHttpReply::Ok(stored), tsRead, stored, 0},
        {"first fetch, new", tsNew, "", TestHttpReply::Ok(stored), tsNew, stored, 1},
        {"changed, read", tsRead, stored, TestHttpReply::Ok(longer), tsNew, longer, 1},
        {"changed, new", tsNew, stored, TestHttpReply::Ok(longer), tsNew, longer, 1},
        {"changed, failed", tsFailed, stored, TestHttpReply::Ok(longer), tsNew, longer, 1},
        {"same length", tsRead, stored, TestHttpReply::Ok(sameLength), tsRead, sameLength, 0},
        {"unchanged, new", tsNew, stored, TestHttpReply::Ok(sameLength), tsNew, sameLength, 0},
        {"unchanged, failed", tsFailed, stored, TestHttpReply::Ok(stored), tsRead, stored, 0},
        {"within tolerance", tsRead, stored, TestHttpReply::Ok(fewBytesMore), tsRead, fewBytesMore,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OnlyTopic(c.state, c.lastText);
        Notifies = 0;
        Check(c.reply);
        EXPECT_EQ(Topics[0].State, c.outState);
        EXPECT_EQ(Topics[0].LastText, c.outText);
        EXPECT_EQ(Topics[0].LastLength, static_cast<int32_t>(c.outText.size()));
        EXPECT_EQ(Notifies, c.notifies);
    }
}

// A text is kept until the page changes, and held deflated meanwhile; an
// unchanged check compares with it as it is.
TEST_F(SchedulerHarvest, KeptTextIsHeldDeflated) {
    std::string page;
    for (int i = 0; i < 200; ++i) {
        page += "<div class=\"post\"><b>member</b> wrote:<br><p>reply " + std::to_string(i) +
                "</p></div>";
    }
    OnlyTopic(tsRead, "");
    Check(TestHttpReply::Ok(page));
    const StoredText& kept = Topics[0].LastText;
    ASSERT_GT(kept.size(), 1000u);
    EXPECT_LT(kept.HeldBytes() * 3, kept.size());
    std::string text = page;
    StripTags(text);
    EXPECT_EQ(kept, text);
    Check(TestHttpReply::Ok(page));
    EXPECT_EQ(Topics[0].State, tsRead);
    EXPECT_EQ(Topics[0].LastText, text);
    std::string grown = page + "<p>one more reply</p>";
    Check(TestHttpReply::Ok(grown));
    StripTags(grown);
    EXPECT_EQ(Topics[0].State, tsNew);
    EXPECT_EQ(Topics[0].LastText, grown);
}

TEST_F(SchedulerHarvest, StoredFieldsChangedOnlyWhenTheFileWouldDiffer) {
    const std::string stored = "stored text of the page";
    const struct {
        const char* what;
        uint8_t state;
        std::string lastText;
        TestHttpReply reply;
        bool changed;
    } cases[] = {
        {"same page", tsRead, stored, TestHttpReply::Ok(stored), false},
        {"failed while new", tsNew, stored, TestHttpReply::WithStatus(500), false},
        {"failed again", tsFailed, stored, TestHttpReply::WithStatus(500), false},
        {"same page while new", tsNew, stored, TestHttpReply::Ok(stored), false},
        {"failed", tsRead, stored, TestHttpReply::WithStatus(500), true},
        {"back after failing", tsFailed, stored, TestHttpReply::Ok(stored), true},
        {"within tolerance", tsRead, stored, TestHttpReply::Ok(stored + "!"), true},
        {"first fetch", tsRead, "", TestHttpReply::Ok(stored), true},
        {"changed", tsRead, stored, TestHttpReply::Ok(stored + " and a new reply"), true},
    };
    int calls = 0;
    Scheduler.Hooks.StoredFieldsChanged = [&] { ++calls; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OnlyTopic(c.state, c.lastText);
        calls = 0;
        Check(c.reply);
        EXPECT_EQ(calls, c.changed ? 1 : 0);
    }
}

TEST_F(SchedulerHarvest, EmptyStrippedPageStaysAFirstFetch) {
    Add("/t");
    Check(TestHttpReply::Ok("<html><body></body></html>"));
    EXPECT_EQ(Topics[0].LastLength, 0);
    EXPECT_EQ(Topics[0].State, tsRead);
    // Any text now is only another first fetch, never a change.
    Check(TestHttpReply::Ok("a page that is entirely different now"));
    EXPECT_EQ(Topics[0].State, tsRead);
    EXPECT_EQ(Notifies, 0);
    EXPECT_EQ(Topics[0].LastLength, 37);
}

TEST_F(SchedulerHarvest, NewTopicWithEmptyTextNotifiesAtEveryFetch) {
    Add("/t");
    Topics[0].State = tsNew;
    for (int round = 1; round <= 3; ++round) {
        Check(TestHttpReply::Ok("<p></p>"));
        EXPECT_EQ(Notifies, round);
        EXPECT_EQ(Topics[0].State, tsNew);
        EXPECT_EQ(Topics[0].LastLength, 0);
    }
}

TEST_F(SchedulerHarvest, OneNotifyForSeveralNewTopicsInOneTick) {
    const std::string old = "old text";
    const struct {
        const char* what;
        uint8_t secondState;
        std::string secondText;
    } cases[] = {
        {"two changes", tsRead, old},
        {"a change and a first fetch of a topic that is not new", tsRead, ""},
        {"a change and a first fetch of a new topic", tsNew, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Topics.clear();
        Notifies = 0;
        Server.Set("/a", TestHttpReply::Ok("new text for a, long enough"));
        Server.Set("/b", TestHttpReply::Ok("new text for b, long enough"));
        AddTopic(Topics, "a", "", Server.Url("/a"));
        AddTopic(Topics, "b", "", Server.Url("/b"));
        Topics[0].LastText = old;
        Topics[0].LastLength = static_cast<int32_t>(old.size());
        Topics[1].State = c.secondState;
        Topics[1].LastText = c.secondText;
        Topics[1].LastLength = static_cast<int32_t>(c.secondText.size());
        const int harvestTick = Ticks + 1;
        TickAndSettle();
        Tick();
        EXPECT_EQ(Notifies, 1);
        EXPECT_EQ(Topics[0].State, tsNew);
        int harvested = 0;
        for (const Colour& colour : Colours) {
            harvested += colour.Tick == harvestTick && colour.Value == CaptionColour::Black;
        }
        EXPECT_EQ(harvested, 2);
    }
}

TEST_F(SchedulerHarvest, HookedStateRuleIsUsed) {
    // With a window, the state goes through the window's ShowTopicState.
    std::vector<std::pair<int, uint8_t>> shown;
    Scheduler.Hooks.ShowTopicState = [&](int index, uint8_t state, bool keepNew) {
        EXPECT_TRUE(keepNew);
        shown.emplace_back(index, state);
        return ApplyTopicState(Topics, index, state, keepNew);
    };
    Add("/t");
    Check(TestHttpReply::WithStatus(500));
    Check(TestHttpReply::Ok("first text"));
    Topics[0].LastText = "x";
    Topics[0].LastLength = 1;
    Check(TestHttpReply::Ok("a text that has changed"));
    const std::vector<std::pair<int, uint8_t>> expected = {{0, tsFailed}, {0, tsRead}, {0, tsNew}};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(Notifies, 1);
}

} // namespace

TEST_F(SchedulerHarvest, FailureReasonStaysBesideTheTopicUntilACheckSucceeds) {
    OnlyTopic(tsRead, "stored text of the page");
    Check(TestHttpReply::WithStatus(404));
    EXPECT_EQ(Topics[0].State, tsFailed);
    EXPECT_EQ(Topics[0].FailReason, "404 Not Found");

    // A later failure replaces the reason; a new topic keeps its state but
    // its reason is still the last check's.
    Topics[0].State = tsNew;
    Check(TestHttpReply::WithStatus(503));
    EXPECT_EQ(Topics[0].State, tsNew);
    EXPECT_EQ(Topics[0].FailReason, "503 Service Unavailable");

    Check(TestHttpReply::Ok("stored text of the page"));
    EXPECT_EQ(Topics[0].FailReason, "");
}
