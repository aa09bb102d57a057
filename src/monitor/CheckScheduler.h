#pragma once

#include "monitor/Tick.h"
#include "monitor/WorkerSlots.h"
#include "topics/TopicTable.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

enum class CaptionColour { Red, Black };

// How the tick reaches the rest of the program. Every hook may be left
// empty: the interval then reads as DefaultCheckInterval, ShowTopicState
// falls back to ApplyTopicState, and the others do nothing.
struct SchedulerHooks {
    std::function<int32_t()> CheckInterval; // N, in ticks
    std::function<void(int index, CaptionColour colour)> SetTopicFontColor;
    std::function<bool(int index, uint8_t state, bool keepNew)> ShowTopicState;
    std::function<void()> Notify;
    // A harvest in this tick judged the topic new; called before Notify.
    std::function<void(int index)> TurnedNew;
    // A harvest changed what the data file keeps of a topic (its state,
    // stored text or length); the countdown alone does not count.
    std::function<void()> StoredFieldsChanged;
    // A check of the topic succeeded; `changed` when the change test found
    // a change or it was the topic's first text. The page's bytes may be
    // taken from `body`.
    std::function<void(int index, bool changed, std::string& body, const std::string& contentType)>
        PageFetched;
};

// The state rule without a user interface: a new topic stays new (and the
// answer is true) when keepNew is set; otherwise `state` is stored and the
// answer says whether it is tsNew.
bool ApplyTopicState(TopicArray& Topics, int index, uint8_t state, bool keepNew);

// The 500 ms tick: dispatches due topics to idle workers, counts down,
// harvests finished workers and judges their pages. Runs on the thread that
// owns the table. It keeps no state between ticks: everything lives in the
// topic records and the worker slots.
class CheckScheduler {
public:
    CheckScheduler(TopicArray& topics, WorkerSlots& workers, SchedulerHooks hooks);

    // One tick, in this order: rebase the dispatch counts, dispatch due
    // topics to idle workers, count every topic down, harvest finished
    // workers (and refill empty slots), then Notify once if a topic came
    // out new.
    void Timer1Timer();
    // Lowers every CheckCount by the smallest one (with two topics or more).
    void RebaseCheckCounts();
    // The due topic (Countdown 0) with the fewest dispatches, the earlier one
    // on a tie, passing over topics that a worker still holds, and slow
    // topics while MaxSlowFetches workers are busy with slow fetches; marks
    // it with Countdown -10. -1 when none is due.
    int32_t PickNextTopic();

    // A fetch that has run this many ticks (10 s) is slow, and so is its
    // topic until a later fetch of it is quick again.
    static constexpr int64_t SlowFetchTicks = 20;
    // A fetch that has run this long leaves its slot for the slow lane
    // (WorkerSlots::MoveToLane) while the lane has room ...
    int64_t LaneAfterTicks = SlowFetchTicks;
    // ... and one that has run this long does so when due topics wait for a
    // slot: with every slot on a page of unknown speed, the rest would wait
    // out the full LaneAfterTicks for each round of them. Smaller in tests.
    int64_t LaneEarlyTicks = 4;
    // At most this many of the six workers go to slow topics: whatever
    // number of pages trickle or stall, the other two keep checking the
    // rest.
    static constexpr int MaxSlowFetches = 4;

    SchedulerHooks Hooks;
    // The bound on all topics' texts together; smaller in tests.
    size_t MaxKeptText = MaxKeptTextBytes;

private:
    // The slots that were given a topic.
    std::bitset<WorkerSlots::Count> Dispatch();
    void CountDown();
    // Moves long-running fetches out of their slots into the slow lane.
    void MoveToLane();
    // Whether more due topics wait than there are idle slots.
    bool TopicsWaiting() const;
    // Harvests the lane's finished fetches; true when a topic came out new.
    bool HarvestLane();
    bool Harvest(TMyThread& worker, int64_t since);
    // Whether `topic` may keep a text of `size` bytes in place of its own
    // within MaxKeptText; counts it in when so.
    bool KeepText(const TopicTable& topic, size_t size);
    // Workers busy with a slow topic or for SlowFetchTicks or longer.
    int SlowFetches() const;
    // Whether a worker holds topic `index`, in a slot or in the slow lane:
    // fetching it, or done with it but not harvested yet.
    bool InFlight(int32_t index) const;
    // `sameText`: the fetched text is the one the topic holds.
    bool Judge(TMyThread& worker, TopicTable& topic, int index, bool sameText, bool& changed);
    bool ShowState(int index, uint8_t state);
    void SetColour(int index, CaptionColour colour);

    TopicArray& Topics;
    WorkerSlots& Workers;
    int64_t ticksRun = 0;
    // What the topics' texts take in all; counted at the first harvest of a
    // tick that needs it (the table may change between ticks).
    std::optional<size_t> keptBytes;
    // The tick that dispatched each slot's worker; meaningful while it is busy.
    std::array<int64_t, WorkerSlots::Count> dispatchedAt{};
};
