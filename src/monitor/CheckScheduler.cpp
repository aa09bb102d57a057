#include "monitor/CheckScheduler.h"

#include "monitor/PageText.h"
#include "platform/FailureReason.h"

#include <algorithm>
#include <bitset>
#include <utility>

// A stored text is never longer than a page a fetch may bring; loading
// relies on that to tell texts of an older version's file.
static_assert(MaxPageTextBytes == HttpLimits::MaxPageBytes);

namespace {

// Tolerances of the change test: a page counts as changed when its stripped
// length moved by more than 5 bytes, or by 1 to 5 bytes with more than 5
// differing positions.
constexpr int32_t MismatchLimit = 5;
constexpr int32_t LengthLimit = 5;

// Marks a topic picked in this tick so that the other idle slots pass it by;
// the count-down turns it into the interval before the tick ends.
constexpr int32_t PickedMark = -10;

// The fetched text becomes the topic's reference. Most checks bring the
// text the topic holds already (`same`): that one stays as it is.
void TakeText(StoredText& kept, std::string& text, bool same) {
    if (!same) {
        kept = text;
    }
    text = {};
}

} // namespace

bool ApplyTopicState(TopicArray& Topics, int index, uint8_t state, bool keepNew) {
    if (index < 0 || static_cast<size_t>(index) >= Topics.size()) {
        return false;
    }
    TopicTable& topic = Topics[static_cast<size_t>(index)];
    if (keepNew && topic.State == tsNew) {
        return true;
    }
    topic.State = state;
    return state == tsNew;
}

CheckScheduler::CheckScheduler(TopicArray& topics, WorkerSlots& workers, SchedulerHooks hooks)
    : Hooks(std::move(hooks)), Topics(topics), Workers(workers) {}

void CheckScheduler::Timer1Timer() {
    ++ticksRun;
    keptBytes.reset();
    bool AnyNew = false;
    RebaseCheckCounts();
    const std::bitset<WorkerSlots::Count> dispatched = Dispatch();
    CountDown();
    for (int slot = 0; slot < WorkerSlots::Count; ++slot) {
        // A fetch started in this tick waits for the next one, however
        // quickly it ended: a slot serves at most one fetch every two ticks.
        if (dispatched[static_cast<size_t>(slot)]) {
            continue;
        }
        TMyThread* worker = Workers.Worker(slot);
        if (worker == nullptr) {
            // No worker could be made for this slot earlier; try again now,
            // at the point where harvested slots get their fresh worker.
            Workers.Replace(slot);
            continue;
        }
        if (worker->Phase.load(std::memory_order_acquire) != wpDone) {
            continue;
        }
        if (Harvest(*worker, dispatchedAt[static_cast<size_t>(slot)])) {
            AnyNew = true;
            if (Hooks.TurnedNew) {
                Hooks.TurnedNew(worker->TopicIndex);
            }
        }
        // Destroying waits for nothing: the fetch has ended.
        Workers.Replace(slot);
    }
    if (HarvestLane()) {
        AnyNew = true;
    }
    if (AnyNew && Hooks.Notify) {
        Hooks.Notify();
    }
}

void CheckScheduler::RebaseCheckCounts() {
    if (Topics.size() < 2) {
        return;
    }
    int32_t smallest = Topics.front().CheckCount;
    for (const TopicTable& topic : Topics) {
        smallest = std::min(smallest, topic.CheckCount);
    }
    if (smallest == 0) {
        return; // nothing to subtract
    }
    for (TopicTable& topic : Topics) {
        topic.CheckCount -= smallest;
    }
}

int32_t CheckScheduler::PickNextTopic() {
    const size_t count = Topics.size();
    const bool slowFull = SlowFetches() >= MaxSlowFetches;
    size_t best = count;
    for (size_t i = 0; i < count; ++i) {
        const TopicTable& topic = Topics[i];
        if (topic.Countdown == 0 && (best == count || topic.CheckCount < Topics[best].CheckCount) &&
            !(slowFull && topic.SlowFetch) && !InFlight(static_cast<int32_t>(i))) {
            best = i;
        }
    }
    if (best == count) {
        return -1;
    }
    Topics[best].Countdown = PickedMark;
    // The position, which is the topic's Index: the table keeps them equal.
    return static_cast<int32_t>(best);
}

void CheckScheduler::MoveToLane() {
    bool waiting = false;
    bool waitingKnown = false;
    for (int slot = 0; slot < WorkerSlots::Count; ++slot) {
        const TMyThread* worker = Workers.Worker(slot);
        if (worker == nullptr || worker->Phase.load(std::memory_order_acquire) != wpBusy) {
            continue;
        }
        const int64_t since = dispatchedAt[static_cast<size_t>(slot)];
        const int64_t ran = ticksRun - since;
        if (ran < LaneEarlyTicks) {
            continue;
        }
        if (ran < LaneAfterTicks) {
            if (!waitingKnown) {
                waiting = TopicsWaiting();
                waitingKnown = true;
            }
            if (!waiting) {
                continue;
            }
        }
        if (!Workers.MoveToLane(slot, since)) {
            return; // the lane is full
        }
        waitingKnown = false; // one more slot is idle now
    }
}

bool CheckScheduler::TopicsWaiting() const {
    int idle = 0;
    for (int slot = 0; slot < WorkerSlots::Count; ++slot) {
        const TMyThread* worker = Workers.Worker(slot);
        idle += worker != nullptr && worker->Phase.load(std::memory_order_acquire) == wpIdle;
    }
    int due = 0;
    for (size_t i = 0; i < Topics.size() && due <= idle; ++i) {
        due += Topics[i].Countdown == 0 && !InFlight(static_cast<int32_t>(i));
    }
    return due > idle;
}

bool CheckScheduler::HarvestLane() {
    bool anyNew = false;
    for (int position = 0; position < Workers.LaneCount();) {
        TMyThread* worker = Workers.LaneWorker(position);
        if (worker->Phase.load(std::memory_order_acquire) != wpDone) {
            ++position;
            continue;
        }
        if (Harvest(*worker, Workers.LaneSince(position))) {
            anyNew = true;
            if (Hooks.TurnedNew) {
                Hooks.TurnedNew(worker->TopicIndex);
            }
        }
        Workers.DropFromLane(position);
    }
    return anyNew;
}

std::bitset<WorkerSlots::Count> CheckScheduler::Dispatch() {
    MoveToLane();
    // One wake-up of the fetch thread for all of this tick's fetches.
    FetchLoop::Batch batch;
    std::bitset<WorkerSlots::Count> dispatched;
    bool anyDue = true;
    for (int slot = 0; slot < WorkerSlots::Count && anyDue; ++slot) {
        TMyThread* worker = Workers.Worker(slot);
        if (worker == nullptr || worker->Phase.load(std::memory_order_acquire) != wpIdle) {
            continue;
        }
        const int32_t i = PickNextTopic();
        if (i < 0) {
            // Nothing falls due within a tick, so later slots would find
            // nothing either.
            anyDue = false;
            continue;
        }
        TopicTable& topic = Topics[static_cast<size_t>(i)];
        SetColour(i, CaptionColour::Red);
        worker->TopicIndex = i;
        worker->PageUrl = topic.Url;
        worker->Rules = topic.Rules;
        topic.CheckCount += 1;
        dispatchedAt[static_cast<size_t>(slot)] = ticksRun;
        worker->Phase.store(wpBusy, std::memory_order_release);
        worker->Start();
        dispatched.set(static_cast<size_t>(slot));
    }
    return dispatched;
}

void CheckScheduler::CountDown() {
    const int32_t interval = Hooks.CheckInterval ? Hooks.CheckInterval() : DefaultCheckInterval;
    for (size_t i = 0; i < Topics.size(); ++i) {
        TopicTable& topic = Topics[i];
        // A due topic that a worker still holds stays due: it goes out at
        // the first tick after its fetch was harvested, so that one slow
        // page never ties up more than one worker.
        if (topic.Countdown == 0 && InFlight(static_cast<int32_t>(i))) {
            continue;
        }
        const int32_t own =
            topic.Countdown <= 0 && topic.Rules ? topic.Rules->IntervalTicks(TickMs) : 0;
        // A topic on an interval of its own that found no idle worker stays
        // due: passed over now, it would wait the whole of its (long)
        // interval again. Having few dispatches, it goes out first.
        if (topic.Countdown == 0 && own > 0) {
            continue;
        }
        // Subtract one; a result below zero becomes the interval (the
        // topic's own, when it has one). Written this way so that no stored
        // value can overflow.
        topic.Countdown = topic.Countdown > 0 ? topic.Countdown - 1 : (own > 0 ? own : interval);
    }
}

bool CheckScheduler::InFlight(int32_t index) const {
    for (int slot = 0; slot < WorkerSlots::Count; ++slot) {
        const TMyThread* worker = Workers.Worker(slot);
        // TopicIndex is written only here, on this thread, before the start.
        if (worker != nullptr && worker->TopicIndex == index &&
            worker->Phase.load(std::memory_order_acquire) != wpIdle) {
            return true;
        }
    }
    for (int position = 0; position < Workers.LaneCount(); ++position) {
        if (Workers.LaneWorker(position)->TopicIndex == index) {
            return true;
        }
    }
    return false;
}

int CheckScheduler::SlowFetches() const {
    int slow = 0;
    for (int slot = 0; slot < WorkerSlots::Count; ++slot) {
        const TMyThread* worker = Workers.Worker(slot);
        if (worker == nullptr || worker->Phase.load(std::memory_order_acquire) != wpBusy) {
            continue;
        }
        const int32_t i = worker->TopicIndex;
        const bool slowTopic = i >= 0 && static_cast<size_t>(i) < Topics.size() &&
                               Topics[static_cast<size_t>(i)].SlowFetch;
        if (slowTopic || ticksRun - dispatchedAt[static_cast<size_t>(slot)] >= SlowFetchTicks) {
            ++slow;
        }
    }
    return slow;
}

bool CheckScheduler::Harvest(TMyThread& worker, int64_t since) {
    worker.Phase.store(wpHarvested, std::memory_order_relaxed);
    // The raw page is not kept past the harvest.
    std::string body = std::exchange(worker.PageBody, {});
    const int i = worker.TopicIndex;
    if (i < 0 || static_cast<size_t>(i) >= Topics.size()) {
        // Cannot happen while the table moves only with the workers freed;
        // a result for a topic that is gone is dropped.
        return false;
    }
    SetColour(i, CaptionColour::Black);
    TopicTable& topic = Topics[static_cast<size_t>(i)];
    topic.SlowFetch = ticksRun - since >= SlowFetchTicks;
    if (worker.Success && !KeepText(topic, worker.PageText.size())) {
        // No room for this text beside the others: a failed check, and the
        // topic keeps what it had.
        worker.Success = false;
        worker.PageLength = 0;
        worker.PageText = {};
        worker.FailReason = "no room for the page's text: all topics together keep at most " +
                            FailureReason::Size(MaxKeptText);
    }
    const uint8_t state = topic.State;
    const int32_t length = topic.LastLength;
    // Most checks find the page as it was; only a real change is worth a save.
    const bool sameText = !worker.Success || worker.PageText == topic.LastText;
    bool changed = false;
    const bool isNew = Judge(worker, topic, i, sameText, changed);
    if (worker.Success && Hooks.PageFetched) {
        Hooks.PageFetched(i, changed, body, worker.ContentType);
    }
    if ((topic.State != state || topic.LastLength != length || !sameText) &&
        Hooks.StoredFieldsChanged) {
        Hooks.StoredFieldsChanged();
    }
    return isNew;
}

bool CheckScheduler::KeepText(const TopicTable& topic, size_t size) {
    const size_t old = topic.LastText.size();
    if (!keptBytes) {
        size_t total = 0;
        for (const TopicTable& t : Topics) {
            total += t.LastText.size();
        }
        keptBytes = total;
    }
    // A text no larger than the one it replaces always fits, so a table
    // loaded over the budget shrinks back into it.
    if (size > old && *keptBytes - old + size > MaxKeptText) {
        return false;
    }
    *keptBytes = *keptBytes - old + size;
    return true;
}

bool CheckScheduler::Judge(TMyThread& worker, TopicTable& topic, int i, bool sameText,
                           bool& changed) {
    if (!worker.Success) {
        // Set first: showing the grey state shows the reason with it.
        topic.FailReason = std::move(worker.FailReason);
        ShowState(i, tsFailed);
        return false;
    }
    topic.FailReason.clear();
    if (topic.RulesChanged) {
        // The stored text was filtered by other rules: comparing it with
        // this one would tell the rules' change, not the page's. A fetch
        // that started before the change leaves the next one to do this.
        topic.RulesChanged = worker.Rules != topic.Rules;
        changed = true;
        TakeText(topic.LastText, worker.PageText, sameText);
        topic.LastLength = worker.PageLength;
        ShowState(i, tsRead);
        return false;
    }
    if (topic.LastLength <= 0) {
        // First fetch: nothing to compare with yet. A topic that is already
        // new reports itself again.
        const bool isNew = ShowState(i, tsRead);
        changed = true;
        topic.LastLength = worker.PageLength;
        TakeText(topic.LastText, worker.PageText, sameText);
        return isNew;
    }
    // The kept text is unpacked only when the page differs from it.
    const std::string last = sameText ? std::string() : topic.LastText.str();
    if (!sameText && PageChanged(worker.PageText, last, MismatchLimit, LengthLimit)) {
        // A topic's rule may say that this change is not worth telling: the
        // text becomes the reference all the same.
        const bool tell = !topic.Rules || topic.Rules->Alerts(worker.PageText, last);
        TakeText(topic.LastText, worker.PageText, sameText);
        changed = true;
        topic.LastLength = worker.PageLength;
        if (tell) {
            ShowState(i, tsNew);
            return true;
        }
        ShowState(i, tsRead);
        return false;
    }
    // Unchanged (or changed within the tolerance): the text still becomes
    // the reference for the next check.
    TakeText(topic.LastText, worker.PageText, sameText);
    topic.LastLength = worker.PageLength;
    ShowState(i, tsRead);
    return false;
}

bool CheckScheduler::ShowState(int index, uint8_t state) {
    if (Hooks.ShowTopicState) {
        return Hooks.ShowTopicState(index, state, true);
    }
    return ApplyTopicState(Topics, index, state, true);
}

void CheckScheduler::SetColour(int index, CaptionColour colour) {
    if (Hooks.SetTopicFontColor) {
        Hooks.SetTopicFontColor(index, colour);
    }
}
