#include "engine/JobThread.h"

#include <utility>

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

void JobThread::Run() {
    std::unique_lock guard(lock);
    for (;;) {
        changed.wait(guard, [this] { return ending || !queue.empty(); });
        if (ending) {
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
