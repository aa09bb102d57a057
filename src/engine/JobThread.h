#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// One thread that runs jobs one after the other, in the order given. The
// thread starts with the first job and ends with the object, which waits
// for the job under way. Standard threads and locks throughout, so that the
// thread checker sees every hand-over.
class JobThread {
public:
    JobThread() = default;
    ~JobThread();
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;

    void Post(std::function<void()> job);
    // Drops the jobs not started yet.
    void Clear();
    // Waits until no job is queued or running.
    void WaitIdle();
    bool Idle() const;

private:
    void Run();

    mutable std::mutex lock;
    std::condition_variable changed;
    std::deque<std::function<void()>> queue;
    bool running = false; // a job is under way
    bool ending = false;
    std::thread thread;
};
