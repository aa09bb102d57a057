#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

class HttpClient;

// Phases of a fetch worker; there is no phase 0.
enum WorkerPhase : int32_t {
    wpIdle = 1,      // constructed, not started, free to take a topic
    wpBusy = 2,      // given a topic and started
    wpDone = 3,      // results are final
    wpHarvested = 4, // results taken, about to be destroyed
};

struct WorkerOptions {
    int ReadTimeoutMs = 10000;    // silence from the server that fails the fetch
    int ConnectTimeoutMs = 10000; // bound on setting up the connection
};

// A one-shot fetch worker: started once with a URL, it GETs the page on its
// own thread, strips the tags and publishes the outcome through `Phase`.
//
// Hand-over rules: the scheduler writes TopicIndex and PageUrl, then Phase =
// wpBusy, then calls Start(). The worker writes its results and then stores
// wpDone with release order; the scheduler reads Phase with acquire order
// and touches nothing else of a busy worker.
class TMyThread {
public:
    // Creates the HTTP client and the thread, which waits for Start(). Throws
    // when either cannot be created.
    explicit TMyThread(WorkerOptions options = {});
    // Joins the thread: waits for a running fetch to end. A worker that was
    // never started ends without fetching.
    ~TMyThread();
    TMyThread(const TMyThread&) = delete;
    TMyThread& operator=(const TMyThread&) = delete;

    // Begins the fetch on the worker's own thread; call at most once.
    void Start();

    // The scheme rule of the fetch: an address that starts with "http://" or
    // "https://" (any letter case) or that holds "http://" anywhere is left
    // as it is; anything else gets "http://" in front.
    static void AddScheme(std::string& Url);

    int32_t TopicIndex = -1;
    std::string PageUrl;
    bool Success = false;
    int32_t PageLength = 0;
    std::string PageText;
    std::atomic<int32_t> Phase{wpIdle};
    // Owned by the worker; used and released on its thread.
    std::unique_ptr<::HttpClient> HttpClient;

private:
    enum : int32_t { GateClosed, GateOpen, GateCancelled };

    void Run();
    void Execute();
    void FetchPage();

    WorkerOptions Options;
    // The thread is created with the worker but waits here until Start()
    // opens the gate or the destructor cancels it.
    std::atomic<int32_t> Gate{GateClosed};
    std::thread Thread;
};
