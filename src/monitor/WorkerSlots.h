#pragma once

#include "monitor/TMyThread.h"

#include <array>
#include <functional>
#include <memory>

// The six worker slots: at most six pages are fetched at once. A slot may be
// empty when a worker could not be created; the tick skips it and fills it
// again when it can.
class WorkerSlots {
public:
    static constexpr int Count = 6;

    // Makes one idle worker; may throw or return nullptr when it cannot.
    using WorkerFactory = std::function<std::unique_ptr<TMyThread>(const WorkerOptions&)>;

    // Sets up libcurl for the process, then fills all six slots (the same as
    // CreateWorkers). `factory` replaces the plain constructor, for tests.
    explicit WorkerSlots(WorkerOptions options = {}, WorkerFactory factory = {});
    // Frees the workers (see FreeWorkers).
    ~WorkerSlots();
    WorkerSlots(const WorkerSlots&) = delete;
    WorkerSlots& operator=(const WorkerSlots&) = delete;

    // Fills every empty slot with a new idle worker.
    void CreateWorkers();
    // Cuts off every running fetch, then destroys the workers in slot order;
    // results that were not harvested are dropped. Returns as soon as the
    // workers have closed their connections, whatever the servers do.
    void FreeWorkers();

    // The worker in `slot`, or nullptr for an empty slot.
    TMyThread* Worker(int slot) const;
    // Destroys the worker in `slot` (if any) and puts a fresh idle one in
    // its place; the slot stays empty if that fails.
    void Replace(int slot);

    const WorkerOptions& Options() const;

private:
    std::unique_ptr<TMyThread> MakeWorker() const;

    WorkerOptions Opts;
    WorkerFactory Factory;
    std::array<std::unique_ptr<TMyThread>, Count> Workers;
};
