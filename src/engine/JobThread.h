#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// One thread that runs jobs one after the other, in the order given. The
// thread starts with the first job and ends with the object, which waits
// for the job under way. Standard threads and locks throughout, so that the
// thread checker sees every hand-over.
//
// An idle thread ends too, once it has had no job for `linger`: it runs
// `onIdleEnd` (on itself), gives the heap memory that is free back to the
// system, and the next job starts a new thread. A program that idles for
// hours then holds no thread, no stack and no arena for it.
class JobThread {
public:
    explicit JobThread(std::chrono::milliseconds linger = std::chrono::seconds(10),
                       std::function<void()> onIdleEnd = {});
    ~JobThread();
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;

    void Post(std::function<void()> job);
    // Drops the jobs not started yet.
    void Clear();
    // Waits until no job is queued or running.
    void WaitIdle();
    bool Idle() const;
    // Whether a thread is there now (started and not ended for idling).
    bool Running() const;

private:
    void Run();

    const std::chrono::milliseconds linger;
    const std::function<void()> onIdleEnd;
    mutable std::mutex lock;
    std::condition_variable changed;
    std::deque<std::function<void()>> queue;
    bool running = false; // a job is under way
    bool ending = false;
    bool idleEnded = false; // the thread ended for idling and waits to be joined
    std::thread thread;
};
