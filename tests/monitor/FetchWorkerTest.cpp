/*
 * Runs the page-fetching worker and the HTTP client beneath it against local plain and TLS
 * servers, and checks which answers count as a success, what text comes out and how each failure
 * is told. Most worker tests go through Fetch, which takes one TMyThread from wpBusy to wpDone and
 * copies its results; tests that need the raw page or must act during a fetch drive the worker by
 * hand in the same order. The worker says only that a fetch failed, so tests that care about the
 * reason call HttpClient directly and read LastResult after Get. Replies must be registered with
 * the server before the fetch that asks for them. Environment variables are changed through
 * objects that put the old values back at the end of their scope.
 */
#include "monitor/MonitorTestUtil.h"
#include "monitor/TMyThread.h"
#include "platform/HttpClient.h"
#include "support/LoopbackPort.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"
#include "support/TestTlsServer.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace std::string_literals;
using Mode = TestHttpReply::Mode;

struct Fetched {
    bool Success = false;
    // Stays -1 only when Fetch gave up waiting; a fetch that ended in failure reports 0, so the
    // two can be told apart.
    int32_t PageLength = -1;
    std::string PageText;
    std::string PageUrl;
};

// Runs one worker through its life the way the tick does: dispatch, start,
// wait for wpDone, take the results.
Fetched Fetch(const std::string& url, WorkerOptions options = QuickOptions()) {
    // A new worker for each call, so no result or connection state can come from an earlier fetch.
    TMyThread worker(options);
    worker.TopicIndex = 0;
    worker.PageUrl = url;
    // The address and index are plain fields, so they are filled in before this release store and
    // before the thread starts.
    worker.Phase.store(wpBusy, std::memory_order_release);
    worker.Start();
    const bool done =
        WaitUntil([&] { return worker.Phase.load(std::memory_order_acquire) == wpDone; });
    // An EXPECT and not an ASSERT, because ASSERT returns without a value and this function has a
    // result. The early return below then hands back the defaults of Fetched.
    EXPECT_TRUE(done) << url;
    if (!done) {
        return {};
    }
    // Reached only after the acquire load has seen wpDone. The results are copied into the
    // returned value before the worker is destroyed at the end of the function.
    worker.Phase.store(wpHarvested);
    return {worker.Success, worker.PageLength, worker.PageText, worker.PageUrl};
}

// Takes the reply by value and appends to that copy, so a caller's reply keeps its own headers and
// the call can be nested inside a table row.
TestHttpReply WithHeader(TestHttpReply reply, std::string name, std::string value) {
    reply.Headers.emplace_back(std::move(name), std::move(value));
    return reply;
}

TEST(FetchWorker, AnswerClasses) {
    TestHttpServer server;
    // The body is 38 bytes, so at 5 bytes a chunk it takes eight chunks, the last one of 3 bytes.
    // A worker that kept only one piece, or left the chunk sizes in, would not give the text back.
    TestHttpReply chunked = TestHttpReply::Ok("chunked body that spans several pieces");
    chunked.Chunked = true;
    chunked.ChunkSize = 5;
    TestHttpReply closeDelimited = TestHttpReply::Ok("ends with the close");
    closeDelimited.ContentLength = false;

    // The rows fix the rule for success: a 2xx status without a Location header. A 200 or 201 that
    // carries Location fails like a real redirect, whatever the case of the header's name, and a
    // failure leaves no text even when the answer had a body.
    const struct {
        const char* what;
        TestHttpReply reply;
        bool success;
        std::string text;
    } cases[] = {
        {"200", TestHttpReply::Ok("plain page"), true, "plain page"},
        {"200 is stripped", TestHttpReply::Ok("<p>one</p>\r\n<b>two</b>"), true, "onetwo"},
        {"200 empty", TestHttpReply::Ok(""), true, ""},
        {"200 bytes kept as they are", TestHttpReply::Ok("\x80\xff\x01 caf\xc3\xa9 \x7f"s), true,
         "\x80\xff\x01 caf\xc3\xa9 \x7f"s},
        {"204", TestHttpReply::WithStatus(204), true, ""},
        {"206", TestHttpReply::WithStatus(206, "part"), true, "part"},
        {"chunked is joined", chunked, true, "chunked body that spans several pieces"},
        {"body ended by the close", closeDelimited, true, "ends with the close"},
        {"301", WithHeader(TestHttpReply::WithStatus(301, "moved"), "Location", "/x"), false, ""},
        {"302", WithHeader(TestHttpReply::WithStatus(302, "found"), "Location", "/x"), false, ""},
        {"300 without Location", TestHttpReply::WithStatus(300, "choose"), false, ""},
        {"304", TestHttpReply::WithStatus(304), false, ""},
        {"307", WithHeader(TestHttpReply::WithStatus(307), "Location", "/x"), false, ""},
        {"404", TestHttpReply::WithStatus(404, "missing"), false, ""},
        {"500", TestHttpReply::WithStatus(500, "broken"), false, ""},
        {"200 with Location", WithHeader(TestHttpReply::Ok("page"), "Location", "/x"), false, ""},
        {"200 with location in lower case", WithHeader(TestHttpReply::Ok("page"), "location", "/x"),
         false, ""},
        {"201 with Location", WithHeader(TestHttpReply::WithStatus(201, "c"), "Location", "/x"),
         false, ""},
    };
    // Gives every row a path of its own, "/case0", "/case1" and so on, so no row replaces the
    // reply of another.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = "/case" + std::to_string(n++);
        server.Set(path, c.reply);
        const Fetched fetched = Fetch(server.Url(path));
        EXPECT_EQ(fetched.Success, c.success);
        EXPECT_EQ(fetched.PageText, c.text);
        // The length is that of the stripped text in bytes, not of the body received:
        // "<p>one</p>\r\n<b>two</b>" is 22 bytes on the wire, but its text "onetwo" gives 6.
        EXPECT_EQ(fetched.PageLength, static_cast<int32_t>(c.text.size()));
    }
}

// The raw page and its "Content-Type" come with a successful fetch (the
// readable text of a changed page needs both); a failed one brings neither.
TEST(FetchWorker, KeepsTheRawPageAndItsContentType) {
    TestHttpServer server;
    // The byte e9 is "é" in windows-1252 but is not valid UTF-8 here, so any conversion of the
    // page on its way through would show.
    const std::string page = "<p>caf\xe9 &amp; #1</p>\r\n";
    // The blanks around the value are there to be trimmed; the table below expects the value
    // without them and otherwise unchanged.
    server.Set("/typed", WithHeader(TestHttpReply::Ok(page), "Content-Type",
                                    "  text/html; charset=windows-1252  "));
    server.Set("/untyped", TestHttpReply::Ok(page));
    server.Set("/gone",
               WithHeader(TestHttpReply::WithStatus(404, page), "Content-Type", "text/html"));
    const struct {
        const char* path;
        bool success;
        std::string body;
        std::string contentType;
    } cases[] = {
        {"/typed", true, page, "text/html; charset=windows-1252"},
        {"/untyped", true, page, ""},
        {"/gone", false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Driven by hand because Fetched carries neither PageBody nor ContentType.
        TMyThread worker(QuickOptions());
        worker.TopicIndex = 0;
        worker.PageUrl = server.Url(c.path);
        worker.Phase.store(wpBusy, std::memory_order_release);
        worker.Start();
        // An ASSERT, since the fields read below belong to the worker until it reports wpDone.
        ASSERT_TRUE(
            WaitUntil([&] { return worker.Phase.load(std::memory_order_acquire) == wpDone; }));
        EXPECT_EQ(worker.Success, c.success);
        EXPECT_EQ(worker.PageBody, c.body);
        EXPECT_EQ(worker.ContentType, c.contentType);
        if (c.success) {
            // The text loses the tags, the "#" and the line end, while the entity and the byte e9
            // stay as they came. PageBody above still holds all of them.
            EXPECT_EQ(worker.PageText, "caf\xe9 &amp; 1");
        }
    }
}

TEST(FetchWorker, SendsExactlyTheFixedRequest) {
    TestHttpServer server;
    server.Set("/forum/thread", TestHttpReply::Ok("x"));
    // The reply was registered without the query, so the success also shows that the test server
    // matches on the path alone. The query must still arrive in the request's target, which is
    // checked below.
    ASSERT_TRUE(Fetch(server.Url("/forum/thread?id=7&page=2")).Success);

    const std::vector<TestHttpRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const TestHttpRequest& request = requests[0];
    EXPECT_EQ(request.Method, "GET");
    EXPECT_EQ(request.Target, "/forum/thread?id=7&page=2");
    EXPECT_EQ(request.Version, "HTTP/1.1");
    EXPECT_EQ(request.Header("Host"), server.HostPort());
    EXPECT_EQ(request.Header("Accept"), "text/html, */*");
    EXPECT_EQ(request.Header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
    // Nothing else: no compression, cookies, credentials or proxy headers.
    std::set<std::string> names;
    for (const auto& header : request.Headers) {
        names.insert(header.first);
    }
    // Compared as a set, so the order in which the headers are sent does not matter.
    EXPECT_EQ(names, (std::set<std::string>{"Host", "Accept", "User-Agent"})) << request.Raw;
    // The set folds repeated names into one, so only this count notices a header that was sent
    // twice.
    EXPECT_EQ(request.Headers.size(), 3u) << request.Raw;
}

TEST(FetchWorker, EachFetchUsesItsOwnConnection) {
    TestHttpServer server;
    TestHttpReply reply = TestHttpReply::Ok("a");
    // Offers a cookie with the first answer; the second request, to the same address, must not
    // bring it back.
    reply.Headers.emplace_back("Set-Cookie", "session=1");
    server.Set("/", reply);
    ASSERT_TRUE(Fetch(server.Url("/")).Success);
    ASSERT_TRUE(Fetch(server.Url("/")).Success);
    EXPECT_EQ(server.ConnectionCount(), 2u);
    EXPECT_FALSE(server.Requests()[1].Header("Cookie").has_value());
}

// Points every proxy variable at `proxy` (and empties the exceptions) for
// the life of the object.
class ProxyEnvironment {
public:
    explicit ProxyEnvironment(const std::string& proxy) {
        for (const char* name : Names) {
            const char* old = std::getenv(name);
            // A variable that was not set is kept apart from one set to an empty string, so that
            // the first is removed again and the second restored as empty.
            saved.push_back(old ? std::optional<std::string>(old) : std::nullopt);
            const bool exception =
                std::string_view(name) == "no_proxy" || std::string_view(name) == "NO_PROXY";
            setenv(name, exception ? "" : proxy.c_str(), 1);
        }
    }
    ~ProxyEnvironment() {
        for (size_t i = 0; i < std::size(Names); ++i) {
            if (saved[i]) {
                setenv(Names[i], saved[i]->c_str(), 1);
            } else {
                unsetenv(Names[i]);
            }
        }
    }

private:
    static constexpr const char* Names[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                            "HTTPS_PROXY", "all_proxy",  "ALL_PROXY",
                                            "no_proxy",    "NO_PROXY"};
    // One entry for each of Names, at the same index; empty where the variable did not exist.
    std::vector<std::optional<std::string>> saved;
};

TEST(FetchWorker, IgnoresProxyVariables) {
    TestHttpServer server;
    server.Set("/direct", TestHttpReply::Ok("direct"));
    // Nothing listens on this port, so a fetch that obeyed the variables would be refused and fail
    // instead of reaching the server.
    const ProxyEnvironment proxies("http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()));
    const Fetched fetched = Fetch(server.Url("/direct"));
    EXPECT_TRUE(fetched.Success);
    EXPECT_EQ(fetched.PageText, "direct");
    // Sent straight to the server: a proxy would have been asked for the full address.
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].Target, "/direct");
}

TEST(FetchWorker, TransportFailures) {
    TestHttpServer server;
    TestHttpReply truncated;
    // Announces 100 bytes but sends only the 9 of "only this". A body cut short must count as a
    // failure and not as a short page.
    truncated.Raw = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this";
    TestHttpReply notHttp;
    notHttp.Raw = "this is no answer at all\r\n\r\n";
    server.Set("/close", TestHttpReply::Behaving(Mode::Close));
    server.Set("/reset", TestHttpReply::Behaving(Mode::Reset));
    server.Set("/truncated", truncated);
    server.Set("/garbage", notHttp);

    // Every address here fails before any name lookup or goes to 127.0.0.1.
    const std::string cases[] = {
        "http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/refused",
        "http://[::1",
        "http://127.0.0.1:99999/",
        "http://127.0.0.1:12ab/",
        "http://",
        "",
        server.Url("/close"),
        server.Url("/reset"),
        server.Url("/truncated"),
        server.Url("/garbage"),
        server.Url("/has\0nul"s),
    };
    // The rows fail at different stages: nobody listening, an address that cannot be used, and a
    // server that closes, resets, stops early or does not speak HTTP. The worker must report all
    // of them alike. The last address holds a zero byte, which is why it is built as a std::string
    // and not from a plain literal.
    for (const std::string& url : cases) {
        SCOPED_TRACE(url);
        const Fetched fetched = Fetch(url);
        EXPECT_FALSE(fetched.Success);
        // Zero and not -1: the worker did finish and set the length itself.
        EXPECT_EQ(fetched.PageLength, 0);
        EXPECT_EQ(fetched.PageText, "");
    }
}

TEST(FetchWorker, SilenceAfterAcceptTimesOut) {
    TestHttpServer server;
    server.Set("/quiet", TestHttpReply::Behaving(Mode::Silent));
    EXPECT_FALSE(Fetch(server.Url("/quiet")).Success);

    // The worker told only that the fetch failed. The same address goes through a client directly
    // to see that a read timeout was the reason.
    HttpClient client(1000);
    std::string body;
    EXPECT_FALSE(client.Get(server.Url("/quiet"), body));
    EXPECT_EQ(client.LastResult(), HttpClient::Result::ReadTimeout) << client.LastErrorText();
}

TEST(FetchWorker, SlowTrickleIsNoTimeout) {
    // One byte every 500 ms, status line and headers included: about ten
    // seconds in all against a read timeout of 1.5 s, which only a timeout
    // counted from the last byte lets through.
    TestHttpServer server;
    TestHttpReply slow;
    slow.How = Mode::Trickle;
    slow.TrickleMs = 500;
    // These are 21 bytes, so at 500 ms each the answer takes about 10.5 s. It has no
    // Content-Length, so the body ends when the server closes.
    slow.Raw = "HTTP/1.1 200 OK\r\n\r\nok";
    server.Set("/slow", slow);
    const Fetched fetched = Fetch(server.Url("/slow"));
    EXPECT_TRUE(fetched.Success);
    EXPECT_EQ(fetched.PageText, "ok");
}

// Bounds small enough for a test: 1 MiB of body, 3 s in all.
WorkerOptions SmallBounds() {
    // Starts from the quick options, so every limit not set here stays as in the other tests.
    WorkerOptions options = QuickOptions();
    options.MaxBodyBytes = size_t{1} << 20;
    options.TotalTimeoutMs = 3000;
    return options;
}

TEST(FetchWorker, BodyAndTimeBounds) {
    const WorkerOptions bounds = SmallBounds();
    const size_t limit = bounds.MaxBodyBytes;
    TestHttpServer server;
    TestHttpReply endless = TestHttpReply::Behaving(Mode::Endless);
    endless.Body = std::string(64 * 1024, 'e');
    // One byte over the bound, and chunked, so no header gives the size away beforehand: 1048577
    // bytes make 256 chunks of 4096 and one of a single byte. The client has to count what
    // arrives, while "/announced" below states the same size in its header.
    TestHttpReply unannounced = TestHttpReply::Ok(std::string(limit + 1, 'u'));
    unannounced.Chunked = true;
    unannounced.ChunkSize = 4096;
    // One byte every 100 ms: never silent for the read timeout, yet about
    // 20 s in all.
    TestHttpReply trickle = TestHttpReply::Ok(std::string(120, 't'));
    trickle.How = Mode::Trickle;
    trickle.TrickleMs = 100;

    const struct {
        const char* path;
        TestHttpReply reply;
        HttpClient::Result result;
    } cases[] = {
        {"/endless", endless, HttpClient::Result::TooLarge},
        {"/announced", TestHttpReply::Ok(std::string(limit + 1, 'a')),
         HttpClient::Result::TooLarge},
        {"/unannounced", unannounced, HttpClient::Result::TooLarge},
        {"/exact", TestHttpReply::Ok(std::string(limit, 'x')), HttpClient::Result::Accepted},
        {"/trickle", trickle, HttpClient::Result::TooLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        server.Set(c.path, c.reply);
        // A new client for each row, so LastResult can only speak of this Get.
        HttpClient client(bounds);
        std::string body;
        EXPECT_EQ(client.Get(server.Url(c.path), body), c.result == HttpClient::Result::Accepted);
        EXPECT_EQ(client.LastResult(), c.result) << client.LastErrorText();
        // Whatever arrived never took more room than the bound.
        EXPECT_LE(body.capacity(), limit);

        // The same reply once more through the worker, to see that the bounds in its options reach
        // the client it uses.
        const Fetched fetched = Fetch(server.Url(c.path), bounds);
        EXPECT_EQ(fetched.Success, c.result == HttpClient::Result::Accepted);
        // The body of "/exact" is nothing but the letter x, so stripping removes nothing and the
        // text is as long as the bound, 1048576 bytes.
        EXPECT_EQ(fetched.PageLength, fetched.Success ? static_cast<int32_t>(limit) : 0);
    }
}

TEST(FetchWorker, TooSlowEndsBeforeTheTotalBound) {
    // Five bytes a second against a floor of 100 a second over 2 s: the
    // low-speed limit ends it long before the total bound of a minute. A
    // page that comes at a good pace is not touched by it.
    WorkerOptions options = QuickOptions();
    options.TotalTimeoutMs = 60000;
    options.LowSpeedLimit = 100;
    options.LowSpeedTimeSeconds = 2;
    TestHttpServer server;
    // At 200 ms a byte the body alone takes 60 s, so it cannot simply arrive in full before the
    // low-speed limit has acted.
    TestHttpReply trickle = TestHttpReply::Ok(std::string(300, 't'));
    trickle.How = Mode::Trickle;
    trickle.TrickleMs = 200;
    server.Set("/trickle", trickle);
    server.Set("/page", TestHttpReply::Ok(std::string(200000, 'p')));

    // One client makes both Gets, which also shows that a Get ended for slowness does not spoil
    // the next one, unlike an abort.
    HttpClient client(options);
    std::string body;
    EXPECT_FALSE(client.Get(server.Url("/trickle"), body));
    EXPECT_EQ(client.LastResult(), HttpClient::Result::TooSlow) << client.LastErrorText();
    EXPECT_TRUE(client.Get(server.Url("/page"), body)) << client.LastErrorText();
    // Exactly the page: none of the bytes received by the failed Get before it are left in the
    // body.
    EXPECT_EQ(body.size(), 200000u);

    const Fetched fetched = Fetch(server.Url("/trickle"), options);
    EXPECT_FALSE(fetched.Success);
}

TEST(FetchWorker, LargeBlocksAreTheSystemsAlwaysNotTheHeaps) {
    // A page-sized block freed goes back to the system at once, also after
    // others were freed before it (glibc would otherwise raise its bar and
    // keep the next ones in a thread's heap, resident for good).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator stands in for the C library's";
#endif
    // Must come before the allocations below, which are expected to behave as they do once this
    // has run.
    HttpClient::GlobalInit();
    // Runs in a thread of its own because the workers allocate their pages outside the main
    // thread, where glibc may serve blocks from a different heap.
    std::thread worker([] {
        // One round would not be enough: it is the freeing of the first 4 MiB block that could
        // make glibc take the later ones from the heap.
        for (int round = 0; round < 3; ++round) {
            // hblkhd counts the bytes in blocks that were mapped from the system one by one. A
            // block taken from a heap would leave it unchanged.
            const size_t before = mallinfo2().hblkhd;
            std::string page(size_t{4} << 20, 'p');
            // At least and not exactly the size, because a mapping also holds the allocator's own
            // header and is rounded up to whole memory pages.
            EXPECT_GE(mallinfo2().hblkhd, before + page.size()) << "round " << round;
        }
    });
    worker.join();
}

TEST(FetchWorker, AbortCutsAGetOffFromAnotherThread) {
    TestHttpServer server;
    server.Set("/quiet", TestHttpReply::Behaving(Mode::Silent));
    server.Set("/ok", TestHttpReply::Ok("ok"));
    // Ten minutes, so within the test only the abort can end the Get.
    HttpClient client(600000);
    std::thread aborter([&] {
        // Waits until the request has reached the server; otherwise the abort could come before
        // the Get had begun and nothing would be cut off.
        server.WaitForRequests(1);
        client.Abort();
    });
    std::string body;
    EXPECT_FALSE(client.Get(server.Url("/quiet"), body));
    aborter.join();
    EXPECT_EQ(client.LastResult(), HttpClient::Result::Aborted);
    // An aborted client stays so: it does not even connect again.
    EXPECT_FALSE(client.Get(server.Url("/ok"), body));
    EXPECT_EQ(client.LastResult(), HttpClient::Result::Aborted);
    EXPECT_EQ(server.ConnectionCount(), 1u);
}

// What one Get came to, as far as the next one could notice a leftover.
struct GetOutcome {
    bool Ok = false;
    HttpClient::Result Result = HttpClient::Result::Failed;
    long Status = 0;
    std::string Error;
    std::string Reason;
    std::string Body;
};

// Reads the Last... values straight after the Get, since the next Get on the same client replaces
// them.
GetOutcome GetWith(HttpClient& client, const std::string& url) {
    GetOutcome out;
    out.Ok = client.Get(url, out.Body);
    out.Result = client.LastResult();
    out.Status = client.LastStatus();
    out.Error = client.LastErrorText();
    out.Reason = client.LastReason();
    return out;
}

TEST(FetchWorker, NothingOfOneGetReachesTheNextOnTheSameThread) {
    // A thread keeps its libcurl handles from one Get to the next: after an
    // aborted, a failed, a refused, a redirected, an over-size and a
    // timed-out Get, a plain one must go exactly like the thread's first.
    TestHttpServer server;
    const std::string page(3000, 'p');
    server.Set("/page", TestHttpReply::Ok(page));
    server.Set("/quiet", TestHttpReply::Behaving(Mode::Silent));
    server.Set("/reset", TestHttpReply::Behaving(Mode::Reset));
    TestHttpReply redirect = TestHttpReply::WithStatus(302, "moved");
    redirect.Headers = {{"Location", "/page"}, {"Set-Cookie", "session=1"}};
    server.Set("/redirect", redirect);
    TestHttpReply cookie = TestHttpReply::Ok("with a cookie");
    cookie.Headers = {{"Set-Cookie", "session=2"}, {"WWW-Authenticate", "Basic realm=\"x\""}};
    server.Set("/cookie", cookie);
    server.Set("/big", TestHttpReply::Ok(std::string(5000, 'b')));
    server.Set("/missing", TestHttpReply::WithStatus(404, "gone"));

    HttpLimits plain = QuickOptions();
    HttpLimits tiny = plain;
    // Lies between the two pages served, 3000 and 5000 bytes, so "/big" is too large for this
    // client and fits the plain one.
    tiny.MaxBodyBytes = 4000;
    HttpLimits impatient = plain;
    impatient.ReadTimeoutMs = 300;

    // Everything runs in one new thread, because the handles are kept per thread: the first Get
    // then starts with none, and its request can serve as the pattern for the later ones.
    std::thread([&] {
        std::vector<std::string> heads;
        auto plainGet = [&](const char* after) {
            SCOPED_TRACE(after);
            // Taken before the Get, so the check below asks for exactly one new connection however
            // many the steps in between have made.
            const size_t connections = server.ConnectionCount();
            // A new client, so a leftover can only come from what the thread keeps and not from
            // the client's own state, such as an earlier abort.
            HttpClient client(plain);
            const GetOutcome out = GetWith(client, server.Url("/page"));
            EXPECT_TRUE(out.Ok);
            EXPECT_EQ(out.Result, HttpClient::Result::Accepted);
            EXPECT_EQ(out.Status, 200);
            EXPECT_EQ(out.Error, "");
            EXPECT_EQ(out.Body, page);
            // A connection of its own, and the very same request as the first.
            EXPECT_EQ(server.ConnectionCount(), connections + 1);
            heads.push_back(server.Requests().back().Raw);
            // On the first call this compares the request with itself; from then on each request
            // must match the first one byte for byte.
            EXPECT_EQ(heads.back(), heads.front());
        };
        plainGet("the thread's first Get");
        {
            HttpClient client(HttpLimits{});
            // The server has already counted earlier requests, so the aborter waits for one more
            // than now. Waiting for a fixed 1 would return at once and abort too early.
            const size_t requests = server.RequestCount();
            std::thread aborter([&] {
                server.WaitForRequests(requests + 1);
                client.Abort();
            });
            EXPECT_EQ(GetWith(client, server.Url("/quiet")).Result, HttpClient::Result::Aborted);
            aborter.join();
        }
        plainGet("an aborted Get");
        {
            HttpClient client(plain);
            EXPECT_EQ(GetWith(client, server.Url("/reset")).Result, HttpClient::Result::Failed);
        }
        plainGet("a reset connection");
        {
            HttpClient client(plain);
            EXPECT_EQ(GetWith(client, server.Url("/missing")).Result, HttpClient::Result::Refused);
        }
        plainGet("a 404");
        {
            HttpClient client(plain);
            // Both Gets use one client: the redirect's cookie must not go out with the second, and
            // a refusal must not stick to it. The challenge that comes with "/cookie" does not
            // keep a 200 from being accepted.
            EXPECT_EQ(GetWith(client, server.Url("/redirect")).Result, HttpClient::Result::Refused);
            EXPECT_EQ(GetWith(client, server.Url("/cookie")).Result, HttpClient::Result::Accepted);
        }
        plainGet("a redirect and a cookie");
        {
            HttpClient client(tiny);
            EXPECT_EQ(GetWith(client, server.Url("/big")).Result, HttpClient::Result::TooLarge);
        }
        plainGet("an over-size body");
        {
            // The bound was the other client's: this one takes the page.
            HttpClient client(plain);
            EXPECT_EQ(GetWith(client, server.Url("/big")).Result, HttpClient::Result::Accepted);
        }
        {
            HttpClient client(impatient);
            EXPECT_EQ(GetWith(client, server.Url("/quiet")).Result,
                      HttpClient::Result::ReadTimeout);
        }
        plainGet("a read timeout");
        {
            HttpClient client(plain);
            EXPECT_EQ(GetWith(client, "http://[::1").Result, HttpClient::Result::Failed);
        }
        plainGet("an address that cannot be parsed");
        // Looks over every request of the whole sequence, so a cookie or credentials sent by one
        // of the steps in between would be found too.
        for (const TestHttpRequest& request : server.Requests()) {
            EXPECT_FALSE(request.Header("Cookie").has_value()) << request.Raw;
            EXPECT_FALSE(request.Header("Authorization").has_value()) << request.Raw;
        }
    }).join();
}

TEST(FetchWorker, TerminateEndsAFetchUnderWay) {
    TestHttpServer server;
    server.Set("/quiet", TestHttpReply::Behaving(Mode::Silent));
    WorkerOptions patient = QuickOptions();
    // Far longer than the test waits, so a worker that is done in time was ended by Terminate and
    // not by its timeout.
    patient.ReadTimeoutMs = 600000;
    TMyThread worker(patient);
    worker.TopicIndex = 0;
    worker.PageUrl = server.Url("/quiet");
    worker.Phase.store(wpBusy, std::memory_order_release);
    worker.Start();
    // Makes sure that the fetch is under way; a Terminate before that would test a different case.
    ASSERT_TRUE(server.WaitForRequests(1));
    worker.Terminate();
    ASSERT_TRUE(WaitUntil([&] { return worker.Phase.load(std::memory_order_acquire) == wpDone; }));
    EXPECT_FALSE(worker.Success);
    EXPECT_EQ(worker.PageLength, 0);
}

TEST(FetchWorker, SchemeRule) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"example.org/forum", "http://example.org/forum"},
        {"http://example.org/", "http://example.org/"},
        {"HTTP://example.org/", "HTTP://example.org/"},
        {"Http://example.org/", "Http://example.org/"},
        {"https://example.org/", "https://example.org/"},
        {"HTTPS://example.org/", "HTTPS://example.org/"},
        {"example.org/go?to=http://other.org/", "example.org/go?to=http://other.org/"},
        {"example.org/go?to=HTTP://other.org/", "http://example.org/go?to=HTTP://other.org/"},
        {"ftp://example.org/", "http://ftp://example.org/"},
        {"", "http://"},
    };
    for (const auto& c : cases) {
        std::string url = c.in;
        // Changes the string in place, hence the copy of the row's input.
        TMyThread::AddScheme(url);
        EXPECT_EQ(url, c.out) << c.in;
    }
}

TEST(FetchWorker, FetchesAddressesByTheSchemeRule) {
    TestHttpServer server;
    server.Set("/bare", TestHttpReply::Ok("bare"));
    server.Set("/upper", TestHttpReply::Ok("upper"));
    server.Set("/go", TestHttpReply::Ok("go"));

    const Fetched bare = Fetch(server.HostPort() + "/bare");
    EXPECT_TRUE(bare.Success);
    // The worker writes the completed address back into PageUrl, so that is where the added scheme
    // can be seen.
    EXPECT_EQ(bare.PageUrl, "http://" + server.HostPort() + "/bare");

    const Fetched upper = Fetch("HTTP://" + server.HostPort() + "/upper");
    EXPECT_TRUE(upper.Success);
    EXPECT_EQ(upper.PageText, "upper");

    // Holds "http://" in its query, so it goes out as it stands.
    const std::string query = server.HostPort() + "/go?next=http://elsewhere/";
    // The worker adds nothing here, yet the fetch must still succeed: the client takes an address
    // without a scheme as a web address.
    const Fetched inQuery = Fetch(query);
    EXPECT_TRUE(inQuery.Success);
    EXPECT_EQ(inQuery.PageUrl, query);
    EXPECT_EQ(server.Requests().back().Target, "/go?next=http://elsewhere/");
}

TEST(FetchWorker, SpeaksNoOtherProtocolThanTheWeb) {
    // These hold "http://" somewhere and so are taken as they stand.
    for (const std::string url : {"file:///etc/hostname?http://x", "dict://127.0.0.1:1/http://"}) {
        SCOPED_TRACE(url);
        HttpClient client(1000);
        std::string body;
        // The scheme rule would not stop these two, so the refusal has to come from the client
        // itself. The body must stay empty, without a byte of the local file.
        EXPECT_FALSE(client.Get(url, body));
        EXPECT_EQ(body, "");
        EXPECT_FALSE(Fetch(url).Success);
    }
}

// Sets (or, with nullptr, removes) an environment variable for the life of
// the object.
class EnvironmentValue {
public:
    // Keeps the pointer to the name and not a copy, so the name must outlive the object; string
    // literals do. The value may be a temporary, because setenv copies it.
    EnvironmentValue(const char* name, const char* value) : name(name) {
        if (const char* old = std::getenv(name)) {
            saved = old;
        }
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    // Objects for the same variable may be nested: they end in reverse order, so the inner one
    // brings back the value that the outer one had set.
    ~EnvironmentValue() {
        if (saved) {
            setenv(name, saved->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }

private:
    const char* name;
    std::optional<std::string> saved;
};

struct HttpsResult {
    bool Ok = false;
    HttpClient::Result Result = HttpClient::Result::Failed;
    std::string Error;
    std::string Reason;
    std::string Body;
};

// Makes a new client each time, so each call works under the certificate variables as they are at
// that moment.
HttpsResult GetOnce(const std::string& url) {
    HttpClient client(5000);
    HttpsResult out;
    out.Ok = client.Get(url, out.Body);
    out.Result = client.LastResult();
    out.Error = client.LastErrorText();
    out.Reason = client.LastReason();
    return out;
}

TEST(FetchWorker, HttpsTrustsExactlyTheTrustStore) {
    if (!TestTlsServer::Available()) {
        GTEST_SKIP() << "no openssl command";
    }
    TestTlsServer server;
    TestTlsServer otherHost("127.0.0.2"); // its certificate names another address
    WriteFileBytes(server.Folder() / "page", "<p>the page</p>");
    WriteFileBytes(otherHost.Folder() / "page", "<p>the page</p>");
    const std::string page = server.Url("/page");

    {
        SCOPED_TRACE("the system's store does not know a throw-away authority");
        // With both variables removed the library falls back on the system's own store, whatever
        // the machine running the tests had set.
        const EnvironmentValue file("SSL_CERT_FILE", nullptr);
        const EnvironmentValue folder("SSL_CERT_DIR", nullptr);
        const HttpsResult untrusted = GetOnce(page);
        EXPECT_FALSE(untrusted.Ok);
        EXPECT_EQ(untrusted.Result, HttpClient::Result::Failed);
        EXPECT_NE(untrusted.Error.find("certificate"), std::string::npos) << untrusted.Error;
        // Reason is a short fixed text for this kind of failure, so it is compared whole; Error is
        // only searched for a word.
        EXPECT_EQ(untrusted.Reason, "certificate not trusted");
    }

    TempDir trust;
    const std::filesystem::path bundle = trust / "bundle.pem";
    // Begins with the other server's authority only, so the bundle is valid and can be read, but
    // does not vouch for the first server.
    WriteFileBytes(bundle, ReadFileBytes(otherHost.AuthorityFile()));
    const EnvironmentValue file("SSL_CERT_FILE", bundle.c_str());
    // The folder "none" is never created, so the system's folder of certificates cannot add an
    // authority and the bundle alone decides.
    const EnvironmentValue folder("SSL_CERT_DIR", (trust / "none").c_str());
    {
        SCOPED_TRACE("a bundle without the server's authority");
        EXPECT_FALSE(GetOnce(page).Ok);
    }
    {
        SCOPED_TRACE("the bundle gains the authority on disk: no restart needed");
        // Rewrites the same file while the process runs. A store read once and then kept would
        // still lack the server's authority, and the Get below would fail.
        WriteFileBytes(bundle, ReadFileBytes(otherHost.AuthorityFile()) +
                                   ReadFileBytes(server.AuthorityFile()));
        const HttpsResult trusted = GetOnce(page);
        EXPECT_TRUE(trusted.Ok) << trusted.Error;
        EXPECT_NE(trusted.Body.find("<p>the page</p>"), std::string::npos) << trusted.Body;
        const Fetched fetched = Fetch(page);
        EXPECT_TRUE(fetched.Success);
        EXPECT_NE(fetched.PageText.find("the page"), std::string::npos) << fetched.PageText;
    }
    {
        SCOPED_TRACE("a trusted authority, but the certificate is for another host");
        // This server's authority has been in the bundle from the start, so the chain is accepted
        // and only the name in the certificate is left to fail.
        const HttpsResult wrongHost = GetOnce(otherHost.Url("/page"));
        EXPECT_FALSE(wrongHost.Ok);
        EXPECT_EQ(wrongHost.Result, HttpClient::Result::Failed);
        EXPECT_EQ(wrongHost.Reason, "certificate is for another host") << wrongHost.Error;
    }
    {
        SCOPED_TRACE("an authority in a hashed folder named by SSL_CERT_DIR");
        const std::filesystem::path hashed = trust / "hashed";
        std::filesystem::create_directory(hashed);
        std::filesystem::copy_file(server.AuthorityFile(), hashed / "authority.pem");
        // OpenSSL finds a certificate in a folder by a file name made from the hash of its
        // subject. The rehash command adds links with such names; without them "authority.pem"
        // would not be found.
        ASSERT_EQ(std::system(("openssl rehash '" + hashed.string() + "' >/dev/null 2>&1").c_str()),
                  0);
        // Names a file that does not exist, so only the hashed folder can supply the authority.
        // Without this the bundle set above would still be in force and the Get would succeed
        // anyway.
        const EnvironmentValue noFile("SSL_CERT_FILE", (trust / "missing.pem").c_str());
        const EnvironmentValue folders("SSL_CERT_DIR", hashed.c_str());
        const HttpsResult trusted = GetOnce(page);
        EXPECT_TRUE(trusted.Ok) << trusted.Error;
    }
}

#if defined(__linux__)
// The nice values of this process's threads, from /proc.
std::vector<int> ThreadNiceValues() {
    std::vector<int> values;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        const std::string stat = ReadFileBytes(task.path() / "stat");
        // The command name stands in parentheses and may itself hold blanks or a ")", so the
        // fields are counted from the last one.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        // After the command name: state is field 3, nice is field 19.
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        // The body is empty on purpose: each step overwrites field, starting with the state as
        // number 3, and after 17 reads it holds number 19, the nice value.
        for (int i = 3; i <= 19 && fields >> field; ++i) {
        }
        values.push_back(std::stoi(field));
    }
    return values;
}

TEST(FetchWorker, WorkerThreadRunsBelowTheCallersPriority) {
    // -1 is a valid nice value as well as the sign of an error, so errno has to be cleared first
    // to tell the two apart.
    errno = 0;
    const int own = getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    // 19 is the highest nice value Linux has, so no thread could be placed below this one.
    if (own >= 19) {
        GTEST_SKIP() << "already at the lowest priority";
    }
    // The page tells the nice value of the thread that fetches it: the
    // server looks it up while the fetch waits for the answer.
    TestHttpServer server;
    TestHttpReply held = TestHttpReply::Ok("x");
    held.How = Mode::Hold;
    server.Set("/", held);
    TMyThread worker(QuickOptions());
    worker.TopicIndex = 0;
    worker.PageUrl = server.Url("/");
    worker.Phase.store(wpBusy, std::memory_order_release);
    worker.Start();
    // The reply is held back, so from here until Release the worker's thread is sure to exist and
    // its nice value can be read.
    ASSERT_TRUE(server.WaitForRequests(1));
    // A higher nice value means a lower priority, so the lowest priority is found with max. If the
    // caller is at 0 and a thread at 5, this ends as 5.
    int lowest = own;
    for (const int nice : ThreadNiceValues()) {
        lowest = std::max(lowest, nice);
    }
    // Comes before the check, so the worker gets its answer and can finish whatever the check
    // finds.
    server.Release();
    EXPECT_GT(lowest, own);
}
#endif

TEST(FetchWorker, NeverStartedWorkerFetchesNothing) {
    TestHttpServer server;
    server.Set("/", TestHttpReply::Ok("x"));
    {
        TMyThread worker(QuickOptions());
        EXPECT_EQ(worker.Phase.load(), wpIdle);
        EXPECT_EQ(worker.TopicIndex, -1);
        EXPECT_EQ(worker.PageUrl, "");
        EXPECT_TRUE(worker.HttpClient != nullptr);
        // An address alone must not start anything; Phase stays wpIdle and Start is not called.
        worker.PageUrl = server.Url("/");
    }
    EXPECT_EQ(server.ConnectionCount(), 0u);
}

} // namespace
