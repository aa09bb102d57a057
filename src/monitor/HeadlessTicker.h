#pragma once

#include "monitor/Tick.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

// The tick source when the engine runs without a window: calls the tick
// periodically on the thread that calls Run(), which is then the thread that
// owns the topic table. Like a window timer, it never piles ticks up: a tick
// that runs long delays the next one, and missed ticks are not made up.
class HeadlessTicker {
public:
    explicit HeadlessTicker(std::chrono::milliseconds period = std::chrono::milliseconds(TickMs));

    // Calls `tick` every period until Stop() or until `maxTicks` ticks ran
    // (a negative count means no limit). The first tick comes one period
    // after the call. Returns the number of ticks run.
    int64_t Run(const std::function<void()>& tick, int64_t maxTicks = -1);

    // Ends Run() after the tick under way, if any. Safe from any thread and
    // from within the tick; a Stop() before Run() makes Run() return at once.
    void Stop();

private:
    std::chrono::milliseconds period;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopped = false;
};
