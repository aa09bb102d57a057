#include "engine/JobThread.h"

#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Free heap memory back to the system: glibc keeps what a thread's arena
// freed, in case it is wanted again.
void ReturnFreeMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace

JobThread::JobThread(std::chrono::milliseconds lingerFor, std::function<void()> onIdle)
    : linger(lingerFor), onIdleEnd(std::move(onIdle)) {}

JobThread::~JobThread() {
    {
        std::lock_guard guard(lock);
        ending = true;
        queue.clear();
    }
    changed.notify_all();
    if (thread.joinable()) {
        thread.join();
    }
}

void JobThread::Post(std::function<void()> job) {
    {
        std::lock_guard guard(lock);
        queue.push_back(std::move(job));
        if (idleEnded) {
            // It ended without the lock and is past its last step; joined
            // first, so that its onIdleEnd never overlaps the next job.
            thread.join();
            idleEnded = false;
        }
        if (!thread.joinable()) {
            thread = std::thread([this] { Run(); });
        }
    }
    changed.notify_all();
}

void JobThread::Clear() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard guard(lock);
        dropped.swap(queue);
    }
    changed.notify_all();
}

void JobThread::WaitIdle() {
    std::unique_lock guard(lock);
    changed.wait(guard, [this] { return queue.empty() && !running; });
}

bool JobThread::Idle() const {
    std::lock_guard guard(lock);
    return queue.empty() && !running;
}

bool JobThread::Running() const {
    std::lock_guard guard(lock);
    return thread.joinable() && !idleEnded;
}

void JobThread::Run() {
    std::unique_lock guard(lock);
    for (;;) {
        const bool woken =
            changed.wait_for(guard, linger, [this] { return ending || !queue.empty(); });
        if (ending) {
            return;
        }
        if (!woken) {
            idleEnded = true;
            guard.unlock();
            if (onIdleEnd) {
                onIdleEnd();
            }
            ReturnFreeMemory();
            return;
        }
        std::function<void()> job = std::move(queue.front());
        queue.pop_front();
        running = true;
        guard.unlock();
        job();
        job = nullptr;
        guard.lock();
        running = false;
        changed.notify_all();
    }
}
