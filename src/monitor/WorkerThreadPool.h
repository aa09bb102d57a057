#pragma once

#include <functional>

// Threads for the fetch workers, kept from one fetch to the next: starting a
// thread for every fetch cost more than the fetch itself. A thread runs one
// job at a time, at the workers' low priority; the pool grows to as many
// threads as jobs ever ran at once (six in the program) and keeps them until
// the process ends. Each worker is still a fresh object with fresh state:
// only the bare thread is used again.
class WorkerThreadPool {
public:
    // Runs `job` on a pool thread, a new one when none is free. False, and
    // the job is not run, when no thread could be started for it.
    static bool Run(std::function<void()> job);
};
