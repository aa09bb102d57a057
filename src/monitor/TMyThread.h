#pragma once

#include "platform/HttpClient.h"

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

// A one-shot fetch worker: started once with a URL, it GETs the page on its
// own thread, strips the tags and publishes the outcome through `Phase`.
//
// Hand-over rules: the scheduler writes TopicIndex and PageUrl, then Phase =
// wpBusy, then calls Start(). The worker writes its results and then stores
// wpDone with release order; the scheduler reads Phase with acquire order
// and touches nothing else of a busy worker.
class TMyThread {
public:
    // Creates the HTTP client; throws when it cannot be created. Nothing of
    // the worker runs before Start().
    explicit TMyThread(WorkerOptions options = {});
    // Terminates the worker and waits until its fetch has ended, which takes
    // no longer than libcurl needs to close the connection. A worker that was
    // never started ends without fetching.
    ~TMyThread();
    TMyThread(const TMyThread&) = delete;
    TMyThread& operator=(const TMyThread&) = delete;

    // Begins the fetch on a thread of its own (one kept in WorkerThreadPool);
    // call at most once. When no thread can be had, the fetch fails at once:
    // Success false and Phase wpDone.
    void Start();

    // Asks the worker to end without waiting for it: a worker not started
    // never fetches, and a fetch under way is cut off and fails. Its results
    // are then meaningless; callers drop them. Lets several workers wind
    // down at once before they are destroyed one by one.
    void Terminate();

    // The scheme rule of the fetch: an address that starts with "http://" or
    // "https://" (any letter case) or that holds "http://" anywhere is left
    // as it is; anything else gets "http://" in front.
    static void AddScheme(std::string& Url);

    int32_t TopicIndex = -1;
    std::string PageUrl;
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
    // Owned by the worker; used and released on its thread.
    std::unique_ptr<::HttpClient> HttpClient;

private:
    // Whether the fetch has ended; outlives the worker, since the thread
    // that ran it signals after the last touch of the worker.
    struct Ending {
        std::mutex Mutex;
        std::condition_variable Changed;
        bool Ended = false;
    };

    void Execute();
    void FetchPage();

    WorkerOptions Options;
    bool Started = false;    // UI thread only
    bool Terminated = false; // UI thread only
    std::shared_ptr<Ending> End = std::make_shared<Ending>();
    // Keeps the client alive while Terminate() reaches into it from another
    // thread; nothing else takes it.
    std::mutex ClientLock;
};
