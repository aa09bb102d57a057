#pragma once

#include "monitor/WorkerSlots.h"

#include <atomic>

// True when every slot holds a worker and none is fetching or holding a
// result, and the slow lane is empty: what a tick-free moment (a delete, a
// pause) must leave.
inline bool WorkersIdle(const WorkerSlots& workers) {
    for (int slot = 0; slot < WorkerSlots::Count; ++slot) {
        const TMyThread* worker = workers.Worker(slot);
        if (worker == nullptr || worker->Phase.load(std::memory_order_acquire) != wpIdle)
            return false;
    }
    return workers.LaneCount() == 0;
}
