#pragma once

#include "monitor/FetchLoop.h"
#include "platform/HttpClient.h"
#include "topics/TopicRules.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// Phases of a fetch worker; there is no phase 0.
enum WorkerPhase : int32_t {
    wpIdle = 1,      // constructed, not started, free to take a topic
    wpBusy = 2,      // given a topic and started
    wpDone = 3,      // results are final
    wpHarvested = 4, // results taken, about to be destroyed
};

// The bounds of one fetch (see HttpLimits for the figures and why).
using WorkerOptions = HttpLimits;

// A one-shot fetch worker: started once with a URL, it GETs the page, strips
// the tags and publishes the outcome through `Phase`. The fetch runs on the
// one fetch thread (FetchLoop) beside the other workers' fetches; the worker
// keeps its own request, bounds and results.
//
// Hand-over rules: the scheduler writes TopicIndex and PageUrl, then Phase =
// wpBusy, then calls Start(). The fetch thread writes the results and then
// stores wpDone with release order; the scheduler reads Phase with acquire
// order and touches nothing else of a busy worker.
class TMyThread : private FetchLoop::Job {
public:
    // Creates the HTTP client; throws when it cannot be created. Nothing of
    // the worker runs before Start().
    explicit TMyThread(WorkerOptions options = {});
    // Terminates the worker and waits until its fetch has ended, which takes
    // no longer than closing the connection. A worker that was never started
    // ends without fetching.
    ~TMyThread() override;
    TMyThread(const TMyThread&) = delete;
    TMyThread& operator=(const TMyThread&) = delete;

    // Hands the fetch to the fetch thread; call at most once. When that
    // thread cannot be had, the fetch fails at once: Success false and
    // Phase wpDone.
    void Start();

    // Asks the worker to end without waiting for it: a worker not started
    // never fetches, and a fetch under way is cut off and fails. Its results
    // are then meaningless; callers drop them. Lets several workers wind
    // down at once before they are destroyed one by one.
    void Terminate();

    // From now on the page's bytes count against `budget` (the slow lane's);
    // the fetch fails when they do not fit. `budget` must outlive the worker.
    void JoinBudget(SharedBodyBudget* budget);

    // The scheme rule of the fetch: an address that starts with "http://" or
    // "https://" (any letter case) or that holds "http://" anywhere is left
    // as it is; anything else gets "http://" in front.
    static void AddScheme(std::string& Url);

    int32_t TopicIndex = -1;
    std::string PageUrl;
    // The topic's rules; its page text is filtered by them.
    std::shared_ptr<const TopicRules> Rules;
    bool Success = false;
    int32_t PageLength = 0;
    std::string PageText;
    // The page's bytes as fetched and its "Content-Type" header value, on
    // success; the harvest takes them (for the readable text of a changed
    // page) or frees them.
    std::string PageBody;
    std::string ContentType;
    // Why the fetch failed, in plain words (FailureReason); empty on success.
    std::string FailReason;
    std::atomic<int32_t> Phase{wpIdle};
    // Owned by the worker; used by the fetch thread while the worker is busy.
    std::unique_ptr<::HttpClient> HttpClient;

private:
    // Whether the fetch has ended; outlives the worker, since the fetch
    // thread signals after its last touch of the worker.
    struct Ending {
        std::mutex Mutex;
        std::condition_variable Changed;
        bool Ended = false;
    };

    // FetchLoop::Job, on the fetch thread.
    bool Begin(void* easy) override;
    void Finish(int code, bool cutOff) override;
    // Results are final: publishes them and lets the destructor go on.
    void Conclude();

    WorkerOptions Options;
    bool Started = false;    // UI thread only
    bool Terminated = false; // UI thread only
    uint64_t ticket = 0;     // UI thread only
    std::string body;        // the fetch thread's, while busy
    std::shared_ptr<Ending> End = std::make_shared<Ending>();
};
