#pragma once

#include <cstdint>

// The one thread that runs every fetch: a libcurl multi handle woken by the
// sockets of the fetches under way and by new work (once per tick, see
// Batch), instead of a thread per fetch. A fetch is a Job; each job brings
// its own easy handle's request and bounds, and the loop only drives them.
// Easy handles are used again (reset) from one job to the next; connections
// never are, since every request asks for a connection of its own.
//
// The loop thread starts with the first job and runs until the process ends,
// at the workers' low priority.
class FetchLoop {
public:
    class Job {
    public:
        virtual ~Job() = default;
        // On the loop's thread: sets `easy` up for the fetch. False when the
        // fetch ended already (it has published its results); the loop then
        // forgets the job.
        virtual bool Begin(void* easy) = 0;
        // On the loop's thread: the transfer is over and `easy` is off the
        // multi handle; `code` is libcurl's result, and `cutOff` says that
        // Cancel ended it. The loop touches the job no more afterwards.
        virtual void Finish(int code, bool cutOff) = 0;
    };

    // Queues `job` for the loop; the job must live until it has finished.
    // 0 when the loop thread cannot be had (nothing is queued); otherwise
    // the job's ticket for Cancel.
    static uint64_t Submit(Job* job);
    // Ends the job with `ticket` soon: one not begun yet finishes without a
    // request, one under way is cut off (its connection closed). A ticket
    // whose job finished already is ignored. Returns at once.
    static void Cancel(uint64_t ticket);

    // While one lives, Submit and Cancel queue without waking the loop; the
    // last one to end wakes it once for all of them.
    class Batch {
    public:
        Batch();
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
    };

    // Fetches under way or queued (for tests and figures).
    static int Pending();
};
