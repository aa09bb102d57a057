#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

// Bounds on one GET. They keep an endless stream (a radio station, a live
// log) or a server that trickles a byte now and then from holding a worker
// and its memory for good.
//
// A page may be at most MaxPageMiB: the largest real forum pages (a long
// thread on one page, a big issue tracker page) come to a few MB, and six
// fetches at the bound stay under 50 MiB (and the slow lane's pages take at
// most 16 MiB together beside them), which leaves room in the program's
// memory ceiling for the texts the topics keep.
//
// A fetch that moves fewer than LowSpeedBytes a second over LowSpeedSeconds
// ends (libcurl's low-speed limit); the silence bound only ends a server
// that sends nothing at all, so without it one byte every few seconds would
// hold a worker until the total bound. Two minutes of total time still let
// the largest allowed page through a slow line (about 70 KB/s).
struct HttpLimits {
    static constexpr size_t MaxPageMiB = 8;
    static constexpr size_t MaxPageBytes = MaxPageMiB << 20;
    static constexpr int LowSpeedBytes = 1024;
    static constexpr int LowSpeedSeconds = 15;

    int ReadTimeoutMs = 10000;    // silence from the server that fails the GET
    int ConnectTimeoutMs = 10000; // bound on setting up the connection
    int TotalTimeoutMs = 120000;  // the whole GET, however busy the server is
    size_t MaxBodyBytes = MaxPageBytes;
    // Slower than this many bytes a second for LowSpeedTimeSeconds fails the
    // GET; 0 turns the check off.
    int LowSpeedLimit = LowSpeedBytes;
    int LowSpeedTimeSeconds = LowSpeedSeconds;
};

// Bytes that several GETs share (the slow lane's bodies): a GET that joins
// it counts its body in, and fails once the bodies together would pass
// Limit. Safe from any thread.
class SharedBodyBudget {
public:
    explicit SharedBodyBudget(size_t limit) : Limit(limit) {}
    // Takes `bytes` when they fit; false (and nothing taken) otherwise.
    bool Take(size_t bytes);
    void Give(size_t bytes) { used.fetch_sub(bytes, std::memory_order_relaxed); }
    size_t Used() const { return used.load(std::memory_order_relaxed); }

    const size_t Limit;

private:
    std::atomic<size_t> used{0};
};

// One libcurl easy handle that serves single HTTP GETs.
//
// The request is fixed: GET over HTTP/1.1 with "Host", "Accept: text/html, */*"
// and an Indy-style "User-Agent"; no compression, cookies, proxy (proxy
// variables in the environment are ignored) or stored credentials. Only http
// and https are spoken; https checks the server's certificate and host name
// against the trust store (TrustStore), with no way to turn that off. Every
// request gets a fresh connection that is closed afterwards.
//
// An answer is accepted only with a 2xx status and no "Location" header;
// redirects are never followed. The body comes back byte for byte (a chunked
// body joined, an empty body allowed).
//
// The read timeout counts from the last byte received (or from sending the
// request); a server that trickles a byte now and then is ended by the
// low-speed limit instead. A body that passes its bound fails the GET as
// soon as it does.
//
// Get() runs a GET to its end on the calling thread. Begin() and End() let a
// loop that drives many GETs on one multi handle run it instead (FetchLoop).
//
// Not thread-safe, except Abort() and JoinBudget(): one thread at a time may use an instance,
// but it may be created on one thread and used and destroyed on another.
// The libcurl handles belong to the thread that runs a Get, which keeps them
// for its next one (reset, with no connection left open): creating them for
// every GET cost more than a loopback fetch.
class HttpClient {
public:
    enum class Result {
        Accepted,    // 2xx without "Location"; the body is complete
        Refused,     // another status, or a "Location" header
        ReadTimeout, // the server went silent for too long
        TooLarge,    // the body passed its bound
        TooLong,     // the whole GET ran past its time bound
        TooSlow,     // the data came slower than the low-speed limit
        OverBudget,  // the bodies of a shared budget together passed its bound
        Aborted,     // ended by Abort()
        Failed,      // anything else: bad address, no connection, reset, TLS, memory
    };

    static constexpr int DefaultReadTimeoutMs = HttpLimits{}.ReadTimeoutMs;
    static constexpr int DefaultConnectTimeoutMs = HttpLimits{}.ConnectTimeoutMs;

    // Throws only when memory runs out; a libcurl that cannot give a handle
    // fails the Get instead.
    explicit HttpClient(const HttpLimits& limits);
    explicit HttpClient(int readTimeoutMs = DefaultReadTimeoutMs,
                        int connectTimeoutMs = DefaultConnectTimeoutMs);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // libcurl's process-wide set-up. Runs once however often it is called;
    // call it before any worker thread exists (the constructor calls it too).
    static void GlobalInit();

    // GETs `url` into `body`. True exactly when the answer was accepted;
    // otherwise `body` holds whatever arrived and means nothing.
    bool Get(const std::string& url, std::string& body);

    // The first half of a GET driven from outside: sets up `easy` (a
    // handle fresh or used before; it is reset) for a GET of `url` into
    // `body`. The caller then adds `easy` to its multi handle, runs it and
    // calls End() once it has taken it off again. False when the GET cannot
    // start: it has failed already (as Get would) and End() is not called.
    bool Begin(const std::string& url, std::string& body, void* easy);
    // The second half: `code` is libcurl's result for the transfer (a
    // CURLcode), or CURLE_ABORTED_BY_CALLBACK for one that was cut off.
    // True exactly when the answer was accepted.
    bool End(int code);

    // Ends a Get under way at once, and makes every later one fail. Safe
    // from any thread while the object lives.
    void Abort();

    // From now on the body counts against `budget`, what arrived already
    // included; the GET fails (OverBudget) when it does not fit. Safe from
    // any thread while the object lives; `budget` must outlive the GET.
    void JoinBudget(SharedBodyBudget* budget);

    // What the last Get came to, with libcurl's message for a failure.
    Result LastResult() const { return result; }
    long LastStatus() const { return status; }
    const std::string& LastErrorText() const { return errorText; }
    // Why the last Get failed, in plain words for the user (FailureReason);
    // empty after an accepted answer.
    const std::string& LastReason() const { return reason; }
    // The "Content-Type" header value of the last accepted answer (at most
    // a few hundred bytes), empty without one or after a failure.
    const std::string& LastContentType() const { return contentType; }

private:
    struct Transfer;

    int Perform(void* easy, void* driver);
    // Puts the failure of the Get that just ended into words.
    void DescribeFailure(int code, void* easy);

    void* requestHeaders = nullptr; // curl_slist*, kept out of this header
    // The CURLM* that drives a Get under way, so that Abort() can wake it;
    // null between Gets. Guarded by abortLock.
    void* multi = nullptr;
    std::mutex abortLock;
    std::atomic<bool> aborted{false};
    std::unique_ptr<Transfer> transfer;

    Result result = Result::Failed;
    long status = 0;
    std::string errorText;
    std::string reason;
    std::string contentType;
};
