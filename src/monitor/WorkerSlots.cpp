#include "monitor/WorkerSlots.h"

#include "platform/HttpClient.h"

#include <utility>

WorkerSlots::WorkerSlots(WorkerOptions options, WorkerFactory factory)
    : Opts(options), Factory(std::move(factory)) {
    HttpClient::GlobalInit();
    CreateWorkers();
}

WorkerSlots::~WorkerSlots() {
    FreeWorkers();
}

void WorkerSlots::CreateWorkers() {
    for (auto& worker : Workers) {
        if (!worker) {
            worker = MakeWorker();
        }
    }
}

void WorkerSlots::FreeWorkers() {
    // Cut every fetch off first, so that the workers wind down together
    // (with one wake-up of the fetch thread), then destroy them in slot
    // order, the lane's last.
    {
        FetchLoop::Batch batch;
        for (auto& worker : Workers) {
            if (worker) {
                worker->Terminate();
            }
        }
        for (auto& entry : lane) {
            entry.Worker->Terminate();
        }
    }
    for (auto& worker : Workers) {
        worker.reset();
    }
    lane.clear();
}

bool WorkerSlots::MoveToLane(int slot, int64_t since) {
    if (slot < 0 || slot >= Count || LaneCount() >= LaneMaxFetches) {
        return false;
    }
    auto& worker = Workers[static_cast<size_t>(slot)];
    if (!worker || worker->Phase.load(std::memory_order_acquire) != wpBusy) {
        return false;
    }
    try {
        lane.reserve(lane.size() + 1);
    } catch (...) {
        return false;
    }
    worker->JoinBudget(&laneBudget);
    lane.push_back(LaneEntry{std::move(worker), since});
    worker = MakeWorker();
    return true;
}

TMyThread* WorkerSlots::LaneWorker(int position) const {
    if (position < 0 || position >= LaneCount()) {
        return nullptr;
    }
    return lane[static_cast<size_t>(position)].Worker.get();
}

int64_t WorkerSlots::LaneSince(int position) const {
    if (position < 0 || position >= LaneCount()) {
        return 0;
    }
    return lane[static_cast<size_t>(position)].Since;
}

void WorkerSlots::DropFromLane(int position) {
    if (position < 0 || position >= LaneCount()) {
        return;
    }
    lane.erase(lane.begin() + position);
}

TMyThread* WorkerSlots::Worker(int slot) const {
    if (slot < 0 || slot >= Count) {
        return nullptr;
    }
    return Workers[static_cast<size_t>(slot)].get();
}

void WorkerSlots::Replace(int slot) {
    if (slot < 0 || slot >= Count) {
        return;
    }
    auto& worker = Workers[static_cast<size_t>(slot)];
    worker.reset();
    worker = MakeWorker();
}

const WorkerOptions& WorkerSlots::Options() const {
    return Opts;
}

std::unique_ptr<TMyThread> WorkerSlots::MakeWorker() const {
    // A worker that cannot be made (no thread, no libcurl handle, no
    // memory) leaves its slot empty; the tick fills it again later.
    try {
        return Factory ? Factory(Opts) : std::make_unique<TMyThread>(Opts);
    } catch (...) {
        return nullptr;
    }
}
