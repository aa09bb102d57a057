#include "monitor/WorkerThreadPool.h"

#include "platform/ThreadPriority.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace {

struct Pool {
    std::mutex Mutex;
    std::condition_variable Wake;
    std::deque<std::function<void()>> Jobs;
    size_t Idle = 0;

    void Loop() {
        SetCurrentThreadLowestPriority();
        std::unique_lock lock(Mutex);
        for (;;) {
            ++Idle;
            Wake.wait(lock, [this] { return !Jobs.empty(); });
            --Idle;
            std::function<void()> job = std::move(Jobs.front());
            Jobs.pop_front();
            lock.unlock();
            job();
            job = nullptr; // what the job holds goes before the next one
            lock.lock();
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
    std::unique_lock lock(pool.Mutex);
    if (pool.Idle <= pool.Jobs.size()) {
        // Every thread is busy: one more, before the job is queued, so that
        // a failure leaves nothing behind.
        lock.unlock();
        try {
            std::thread([&pool] { pool.Loop(); }).detach();
        } catch (...) {
            return false;
        }
        lock.lock();
    }
    pool.Jobs.push_back(std::move(job));
    lock.unlock();
    pool.Wake.notify_one();
    return true;
}
