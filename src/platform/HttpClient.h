#pragma once

#include <memory>
#include <string>

// One libcurl easy handle that serves single HTTP GETs.
//
// The request is fixed: GET over HTTP/1.1 with "Host", "Accept: text/html, */*"
// and an Indy-style "User-Agent"; no compression, cookies, proxy (proxy
// variables in the environment are ignored) or stored credentials. Only http
// and https are spoken; https checks the server against the system's CA
// store. Every request gets a fresh connection that is closed afterwards.
//
// An answer is accepted only with a 2xx status and no "Location" header;
// redirects are never followed. The body comes back byte for byte (a chunked
// body joined, an empty body allowed).
//
// The read timeout counts from the last byte received (or from sending the
// request), not as an average rate: a server that trickles one byte now and
// then never times out.
//
// Not thread-safe: one thread at a time may use an instance, but it may be
// created on one thread and used and destroyed on another.
class HttpClient {
public:
    enum class Result {
        Accepted,    // 2xx without "Location"; the body is complete
        Refused,     // another status, or a "Location" header
        ReadTimeout, // the server went silent for too long
        TooLarge,    // the body does not fit a page length
        Failed,      // anything else: bad address, no connection, reset, TLS, memory
    };

    static constexpr int DefaultReadTimeoutMs = 10000;
    static constexpr int DefaultConnectTimeoutMs = 10000;

    // Throws std::runtime_error when libcurl cannot give a handle.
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

    // What the last Get came to, with libcurl's message for a failure.
    Result LastResult() const { return result; }
    long LastStatus() const { return status; }
    const std::string& LastErrorText() const { return errorText; }

private:
    struct Transfer;

    void* curl = nullptr;           // CURL*, kept out of this header
    void* requestHeaders = nullptr; // curl_slist*
    std::unique_ptr<Transfer> transfer;

    Result result = Result::Failed;
    long status = 0;
    std::string errorText;
};
