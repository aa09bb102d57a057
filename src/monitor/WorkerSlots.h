#pragma once

#include "monitor/TMyThread.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The six worker slots: at most six pages are fetched at once. A slot may be
// empty when a worker could not be created; the tick skips it and fills it
// again when it can.
//
// Beside them, the slow lane: a fetch that runs long leaves its slot for the
// lane (MoveToLane), so that one slow site cannot hold the slots; the slot
// gets a fresh worker. The lane holds at most LaneMaxFetches fetches, whose
// pages together may take LaneMaxBytes; each keeps its own time and size
// bounds. Lane workers are harvested like the others and then dropped.
class WorkerSlots {
public:
    static constexpr int Count = 6;
    // How many fetches the slow lane takes: many pages trickling at once are
    // cheap to drive, and more than this many slow sites among the topics
    // still leave the slots to the rest (see CheckScheduler::MaxSlowFetches).
    static constexpr int LaneMaxFetches = 24;
    // What the lane's pages may take together: with the six slots' pages at
    // their bound, the fetches stay under 64 MiB.
    static constexpr size_t LaneMaxBytes = size_t{16} << 20;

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

    // Moves the busy worker of `slot` into the slow lane, remembering the
    // tick `since` it was dispatched, and gives the slot a fresh worker.
    // False, and nothing moves, when the lane is full or the slot holds no
    // busy worker.
    bool MoveToLane(int slot, int64_t since);
    int LaneCount() const { return static_cast<int>(lane.size()); }
    // The lane's worker at `position` (0 to LaneCount() - 1), or nullptr.
    TMyThread* LaneWorker(int position) const;
    // The tick its fetch was dispatched in.
    int64_t LaneSince(int position) const;
    // Destroys the lane's worker at `position`; the later ones move up.
    void DropFromLane(int position);
    // What the lane's pages take now.
    size_t LaneBytes() const { return laneBudget.Used(); }

private:
    std::unique_ptr<TMyThread> MakeWorker() const;

    WorkerOptions Opts;
    WorkerFactory Factory;
    // Before the workers: their fetches count against it until they end.
    SharedBodyBudget laneBudget{LaneMaxBytes};
    std::array<std::unique_ptr<TMyThread>, Count> Workers;
    struct LaneEntry {
        std::unique_ptr<TMyThread> Worker;
        int64_t Since = 0;
    };
    std::vector<LaneEntry> lane;
};
