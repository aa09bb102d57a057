#pragma once

#include "monitor/WorkerSlots.h"
#include "topics/TopicTable.h"

#include <cstdint>
#include <functional>

enum class CaptionColour { Red, Black };

// How the tick reaches the rest of the program. Every hook may be left empty
// except ShowTopicState, which defaults to ApplyTopicState.
struct SchedulerHooks {
    std::function<int32_t()> CheckInterval;                            // N, in ticks
    std::function<void(int index, CaptionColour colour)> SetTopicFontColor;
    std::function<bool(int index, uint8_t state, bool keepNew)> ShowTopicState;
    std::function<void()> Notify;
};

// The state rule without a user interface: a new topic stays new (and the
// answer is true) when keepNew is set; otherwise `state` is stored and the
// answer says whether it is tsNew.
bool ApplyTopicState(TopicArray& Topics, int index, uint8_t state, bool keepNew);

// The 500 ms tick: dispatches due topics to idle workers, counts down,
// harvests finished workers and judges their pages. Runs on the thread that
// owns the table.
class CheckScheduler {
public:
    CheckScheduler(TopicArray& topics, WorkerSlots& workers, SchedulerHooks hooks);

    void Timer1Timer();
    void RebaseCheckCounts();
    int32_t PickNextTopic();

    SchedulerHooks Hooks;

private:
    TopicArray& Topics;
    WorkerSlots& Workers;
};
