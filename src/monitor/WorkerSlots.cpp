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
    // Cut every fetch off first, so that the workers wind down together,
    // then destroy them in slot order.
    for (auto& worker : Workers) {
        if (worker) {
            worker->Terminate();
        }
    }
    for (auto& worker : Workers) {
        worker.reset();
    }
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
