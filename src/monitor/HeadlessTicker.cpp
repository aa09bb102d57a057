#include "monitor/HeadlessTicker.h"

HeadlessTicker::HeadlessTicker(std::chrono::milliseconds period) : period(period) {}

int64_t HeadlessTicker::Run(const std::function<void()>& tick, int64_t maxTicks) {
    using Clock = std::chrono::steady_clock;
    int64_t ticks = 0;
    Clock::time_point due = Clock::now() + period;
    while (maxTicks < 0 || ticks < maxTicks) {
        {
            std::unique_lock lock(mutex);
            if (wake.wait_until(lock, due, [this] { return stopped; })) {
                break;
            }
        }
        tick();
        ++ticks;
        // Keep the beat, but after a long tick start afresh from now
        // instead of firing the missed ones in a burst.
        due += period;
        const Clock::time_point now = Clock::now();
        if (due < now) {
            due = now;
        }
    }
    return ticks;
}

void HeadlessTicker::Stop() {
    {
        std::lock_guard lock(mutex);
        stopped = true;
    }
    wake.notify_all();
}
