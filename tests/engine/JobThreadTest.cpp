/*
 * Posts jobs to a JobThread and checks when its thread exists: none before the first job, one
 * while jobs come in, none after the idle time has passed, and another for the next job. The
 * callback given to the constructor counts idle ends, which keeps them apart from an end by
 * destruction.
 */
#include "engine/JobThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Polls `done` for up to ten seconds (a bound for a stuck run, not a
// measure of speed).
template <typename Done> bool Eventually(Done done) {
    for (int i = 0; i < 1000 && !done(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

TEST(JobThread, AnIdleThreadEndsAndTheNextJobStartsAnother) {
    std::atomic<int> ends{0};
    std::thread::id endedOn;
    JobThread jobs(50ms, [&] {
        // Stored before the counter goes up: the test reads the plain id only after it has seen
        // the count.
        endedOn = std::this_thread::get_id();
        ++ends;
    });
    EXPECT_FALSE(jobs.Running()) << "no thread before the first job";

    std::thread::id firstOn;
    jobs.Post([&] { firstOn = std::this_thread::get_id(); });
    jobs.WaitIdle();
    ASSERT_TRUE(Eventually([&] { return ends.load() == 1; }));
    EXPECT_EQ(endedOn, firstOn) << "the idle end runs on the thread that ends";
    // Polled, because the callback still runs on the thread that is ending.
    EXPECT_TRUE(Eventually([&] { return !jobs.Running(); }));

    int ran = 0;
    std::thread::id secondOn;
    jobs.Post([&] {
        secondOn = std::this_thread::get_id();
        ++ran;
    });
    jobs.Post([&] { ++ran; });
    jobs.WaitIdle();
    EXPECT_EQ(ran, 2);
    EXPECT_NE(secondOn, std::this_thread::get_id());
    EXPECT_EQ(ends.load(), 1) << "busy, it does not end";
}

TEST(JobThread, StaysWhileJobsKeepComingAndEndsWithoutIdleStepWhenDestroyed) {
    std::atomic<int> ends{0};
    {
        JobThread jobs(10s, [&] { ++ends; });
        std::atomic<int> ran{0};
        for (int i = 0; i < 100; ++i) {
            jobs.Post([&] { ++ran; });
        }
        jobs.WaitIdle();
        EXPECT_EQ(ran.load(), 100);
        EXPECT_TRUE(jobs.Running());
    }
    EXPECT_EQ(ends.load(), 0) << "the owner's end is no idle end";
}

} // namespace
