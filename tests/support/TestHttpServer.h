#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// A small scriptable HTTP/1.1 server on 127.0.0.1 for tests, written on raw
// sockets so that it can misbehave on purpose (silence, trickling, resets,
// odd headers).
//
//     TestHttpServer server;                           // listening at once
//     server.Set("/page", TestHttpReply::Ok("<p>hello</p>"));
//     fetch(server.Url("/page"));                      // http://127.0.0.1:<port>/page
//     server.Requests()[0].Header("User-Agent");       // what the client sent
//
// Every connection gets at most one answer and is closed after it. A target
// is matched exactly first, then without its query; anything unknown gets a
// 404. All methods are safe from any thread. The destructor ends every
// connection at once, silent and held ones included, and joins its threads.
struct TestHttpReply {
    enum class Mode {
        Answer,  // send the answer at once
        Trickle, // send the whole answer, status line included, one byte every TrickleMs
        Silent,  // read the request, then send nothing until the client or the server quits
        Hold,    // wait for Release() (or the server's end), then answer
        Close,   // close the connection without answering
        Reset,   // reset the connection (TCP RST) without answering
        Endless, // send the head without a length, then Body again and again until the client goes
    };

    Mode How = Mode::Answer;
    int Status = 200;
    std::string Reason;                                       // empty: the usual phrase for Status
    std::vector<std::pair<std::string, std::string>> Headers; // sent in this order
    std::string Body;
    bool Chunked = false; // send Body as chunks of ChunkSize bytes
    size_t ChunkSize = 7;
    bool ContentLength = true; // without it (and unchunked) the close ends the body
    std::string Raw;           // when set, sent verbatim instead of the built answer
    int TrickleMs = 0;

    static TestHttpReply Ok(std::string body);
    static TestHttpReply WithStatus(int status, std::string body = {});
    static TestHttpReply Behaving(Mode how);

    // The bytes this reply puts on the wire in the Answer, Trickle and Hold modes.
    std::string Wire() const;
};

struct TestHttpRequest {
    std::string Method;
    std::string Target;
    std::string Version;
    std::vector<std::pair<std::string, std::string>> Headers; // in order, as received
    std::string Raw;                                          // the request head as received

    // The value of the first header of that name (any letter case).
    std::optional<std::string> Header(std::string_view name) const;
};

class TestHttpServer {
public:
    // Listens on 127.0.0.1 with a port of the system's choice; throws
    // std::runtime_error when it cannot.
    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    uint16_t Port() const { return port; }
    std::string HostPort() const; // "127.0.0.1:<port>"
    std::string Url(std::string_view path = "/") const;

    void Set(const std::string& path, TestHttpReply reply);
    // Answers successive requests to `path` in turn; the last one repeats.
    void SetSequence(const std::string& path, std::vector<TestHttpReply> replies);
    // Lets every held answer go, now and from now on.
    void Release();

    std::vector<TestHttpRequest> Requests() const;
    size_t RequestCount() const;
    size_t ConnectionCount() const; // accepted, whether a request came or not
    // Waits until at least `count` requests arrived; false when `timeout` passed first.
    bool WaitForRequests(size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;

private:
    struct Connection {
        std::thread Thread;
        bool Finished = false;
    };

    void AcceptLoop();
    void Serve(int socket, Connection* connection);
    TestHttpReply ReplyFor(const std::string& target);
    bool SendAll(int socket, std::string_view bytes) const;
    // Sleeps up to `ms`; false when the server is stopping.
    bool Pause(int ms) const;
    void WaitForRelease() const;

    int listener = -1;
    int wakeRead = -1; // becomes readable, for good, when the server stops
    int wakeWrite = -1;
    uint16_t port = 0;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool stopping = false;
    bool released = false;
    std::map<std::string, std::vector<TestHttpReply>> replies;
    std::map<std::string, size_t> served;
    std::vector<TestHttpRequest> requests;
    size_t connections = 0;
    std::list<std::unique_ptr<Connection>> live;

    std::thread acceptor;
};
