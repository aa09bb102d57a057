#include "monitor/WorkerThreadPool.h"

#include "platform/ThreadPriority.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

// One kept thread. It sleeps on its own lock and condition, so that handing
// it a job wakes exactly this thread, and the next hand-over does not queue
// behind the threads woken before.
struct PoolThread {
    std::mutex Mutex;
    std::condition_variable Wake;
    std::function<void()> Job; // guarded by Mutex
};

struct Pool {
    std::mutex Mutex;
    std::vector<PoolThread*> Idle; // guarded by Mutex; the threads never end
    size_t Threads = 0;            // guarded by Mutex

    // Runs `first`, then every job the thread is handed, until the process ends.
    void Loop(PoolThread& self, std::function<void()> first) {
        SetCurrentThreadLowestPriority();
        std::function<void()> job = std::move(first);
        for (;;) {
            job();
            job = nullptr; // what the job holds goes before the next one
            {
                std::lock_guard lock(Mutex);
                Idle.push_back(&self);
            }
            std::unique_lock lock(self.Mutex);
            self.Wake.wait(lock, [&self] { return self.Job != nullptr; });
            job = std::move(self.Job);
            self.Job = nullptr;
        }
    }
};

// Never destroyed: its threads wait on it until the process ends.
Pool& Shared() {
    static Pool* pool = new Pool;
    return *pool;
}

} // namespace

bool WorkerThreadPool::Run(std::function<void()> job) {
    Pool& pool = Shared();
    PoolThread* thread = nullptr;
    {
        std::lock_guard lock(pool.Mutex);
        if (!pool.Idle.empty()) {
            thread = pool.Idle.back();
            pool.Idle.pop_back();
        }
    }
    if (thread != nullptr) {
        {
            std::lock_guard lock(thread->Mutex);
            thread->Job = std::move(job);
        }
        thread->Wake.notify_one();
        return true;
    }
    // Every thread is busy: one more, which starts with this job. The idle
    // list gets room for it first, so that going idle never needs memory.
    try {
        std::lock_guard lock(pool.Mutex);
        pool.Idle.reserve(pool.Threads + 1);
        ++pool.Threads;
    } catch (...) {
        return false;
    }
    PoolThread* fresh = nullptr;
    try {
        fresh = new PoolThread;
        std::thread([&pool, fresh, first = std::move(job)]() mutable {
            pool.Loop(*fresh, std::move(first));
        }).detach();
    } catch (...) {
        delete fresh;
        std::lock_guard lock(pool.Mutex);
        --pool.Threads;
        return false;
    }
    return true;
}
