/*
 * Checks the short plain texts that explain why a page could not be fetched. Some tests run a real
 * worker against a test server on this machine, so a reason travels from the wire through the HTTP
 * code to the worker's `FailReason`. Others ask HttpClient or the FailureReason functions
 * directly, which covers libcurl results that cannot be brought about here. The texts are compared
 * word for word, so a change of wording has to be made in both places.
 */
#include "platform/FailureReason.h"
#include "monitor/MonitorTestUtil.h"
#include "monitor/TMyThread.h"
#include "platform/HttpClient.h"
#include "support/LoopbackPort.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#include <cerrno>
#include <string>

namespace {

using namespace std::string_literals;
using Mode = TestHttpReply::Mode;

// The bytes are handed over as given, which lets a test send what a well-formed reply cannot: a
// status line without a phrase, a body shorter than its Content-Length, or no HTTP at all.
TestHttpReply Raw(std::string wire) {
    TestHttpReply reply;
    reply.Raw = std::move(wire);
    return reply;
}

// The status is free, so a Location header can also be put on a 200, which is reported as a
// redirect too.
TestHttpReply Moved(int status, std::string location) {
    TestHttpReply reply = TestHttpReply::WithStatus(status);
    reply.Headers.emplace_back("Location", std::move(location));
    return reply;
}

// The reason a worker reports for `url`, run through its whole life as the
// tick runs it.
std::string WorkerReason(const std::string& url, WorkerOptions options) {
    // The topic, the address and the busy phase are set before `Start`, while no other thread can
    // be looking at the worker.
    TMyThread worker(options);
    worker.TopicIndex = 0;
    worker.PageUrl = url;
    worker.Phase.store(wpBusy, std::memory_order_release);
    worker.Start();
    // The acquire load makes what the worker wrote before a release store of `wpDone` visible
    // here. `Success` and `FailReason` are therefore read after this wait and not before.
    EXPECT_TRUE(WaitUntil([&] { return worker.Phase.load(std::memory_order_acquire) == wpDone; }));
    // Holds for good and bad fetches alike: a success has no reason, and a failure must name one.
    EXPECT_EQ(worker.Success, worker.FailReason.empty()) << worker.FailReason;
    return worker.FailReason;
}

TEST(FailureReason, WhatTheServerSaidInPlainWords) {
    TestHttpServer server;
    WorkerOptions options = QuickOptions();
    // Both limits show up in expected texts: 1000 ms becomes "no answer for 1 s", and 1 << 20
    // bytes becomes "1 MiB".
    options.ReadTimeoutMs = 1000;
    options.MaxBodyBytes = size_t{1} << 20;

    TestHttpReply ownPhrase = TestHttpReply::WithStatus(503);
    ownPhrase.Reason = "Down For Maintenance";
    // An empty reason means the fetch succeeds. The server's own phrase wins; without one the
    // standard phrase is filled in, as for 410, and 599, which has none, stays a bare number. A
    // Location header decides over the status, and an empty one gives "redirected elsewhere". The
    // /huge body is 1048577 bytes, one more than the limit.
    const struct {
        const char* path;
        TestHttpReply reply;
        std::string reason;
    } cases[] = {
        {"/ok", TestHttpReply::Ok("page"), ""},
        {"/missing", TestHttpReply::WithStatus(404), "404 Not Found"},
        {"/error", TestHttpReply::WithStatus(500), "500 Internal Server Error"},
        {"/own-phrase", ownPhrase, "503 Down For Maintenance"},
        {"/no-phrase", Raw("HTTP/1.1 410\r\nContent-Length: 0\r\n\r\n"), "410 Gone"},
        {"/odd-status", Raw("HTTP/1.1 599\r\nContent-Length: 0\r\n\r\n"), "599"},
        {"/not-modified", TestHttpReply::WithStatus(304), "304 Not Modified"},
        {"/moved", Moved(301, "https://example.org/new-place"),
         "redirected to https://example.org/new-place"},
        {"/found", Moved(302, "/relative/page?id=7"), "redirected to /relative/page?id=7"},
        {"/ok-but-elsewhere", Moved(200, "http://example.org/"),
         "redirected to http://example.org/"},
        {"/moved-nowhere", Moved(302, ""), "redirected elsewhere"},
        {"/quiet", TestHttpReply::Behaving(Mode::Silent), "no answer for 1 s"},
        {"/huge", TestHttpReply::Ok(std::string((size_t{1} << 20) + 1, 'x')),
         "page larger than 1 MiB"},
        {"/closed", TestHttpReply::Behaving(Mode::Close),
         "server closed the connection without an answer"},
        {"/reset", TestHttpReply::Behaving(Mode::Reset), "connection broken"},
        {"/short", Raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this"),
         "page cut short"},
        {"/garbage", Raw("this is no answer at all\r\n\r\n"), "answer is not HTTP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        server.Set(c.path, c.reply);
        EXPECT_EQ(WorkerReason(server.Url(c.path), options), c.reason);
    }
}

TEST(FailureReason, AddressesThatFailBeforeAnyServer) {
    // None of these looks a name up or leaves 127.0.0.1.
    const struct {
        // A std::string and not a char pointer, because one address has a zero byte inside. A
        // pointer would end it at "has", and the address would look valid.
        std::string url;
        std::string reason;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/", "connection refused"},
        {"http://", "address not valid"},
        {"http://[::1", "address not valid"},
        {"http://127.0.0.1:99999/", "address not valid"},
        {"http://127.0.0.1/has\0nul"s, "address not valid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(WorkerReason(c.url, QuickOptions()), c.reason);
    }
    // The same client is used for the refused ftp address and for the good fetch after it, so the
    // last check proves that an old reason is cleared.
    HttpClient client;
    std::string body;
    EXPECT_FALSE(client.Get("ftp://127.0.0.1/file", body));
    EXPECT_EQ(client.LastReason(), "not a web address");
    // The next accepted answer leaves no reason behind.
    TestHttpServer server;
    server.Set("/", TestHttpReply::Ok("page"));
    EXPECT_TRUE(client.Get(server.Url("/"), body));
    EXPECT_EQ(client.LastReason(), "");
}

TEST(FailureReason, LibcurlResultsInPlainWords) {
    // Failures a test on this machine cannot bring about without a network
    // (a name lookup, an unreachable host), from libcurl's own codes.
    const struct {
        CURLcode code;
        // The system's error number tells apart connect failures that share one libcurl code:
        // refused, not reachable, or, with 0, just "no connection".
        long osErrno;
        // The certificate check's result matters when libcurl rejects the peer. `X509_V_OK` there
        // means the certificate itself passed, which leaves the host name as what did not match.
        long verify;
        std::string reason;
    } cases[] = {
        {CURLE_COULDNT_RESOLVE_HOST, 0, 0, "host not found"},
        {CURLE_COULDNT_CONNECT, ECONNREFUSED, 0, "connection refused"},
        {CURLE_COULDNT_CONNECT, EHOSTUNREACH, 0, "host not reachable"},
        {CURLE_COULDNT_CONNECT, ENETUNREACH, 0, "host not reachable"},
        {CURLE_COULDNT_CONNECT, 0, 0, "no connection"},
        {CURLE_OPERATION_TIMEDOUT, 0, 0, "no connection within 10 s"},
        {CURLE_PEER_FAILED_VERIFICATION, 0, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY,
         "certificate not trusted"},
        {CURLE_PEER_FAILED_VERIFICATION, 0, X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT,
         "certificate not trusted"},
        {CURLE_PEER_FAILED_VERIFICATION, 0, X509_V_ERR_CERT_HAS_EXPIRED, "certificate expired"},
        {CURLE_PEER_FAILED_VERIFICATION, 0, X509_V_OK, "certificate is for another host"},
        {CURLE_SSL_CONNECT_ERROR, 0, 0, "secure connection failed"},
        {CURLE_OUT_OF_MEMORY, 0, 0, "out of memory"},
        {CURLE_TOO_MANY_REDIRECTS, 0, 0, "number of redirects hit maximum amount"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The last argument is the connect limit in milliseconds: 10000 appears as "10 s" in the
        // timeout case. The redirect case has no wording of its own and expects libcurl's text
        // with a small first letter.
        EXPECT_EQ(FailureReason::ForTransport(c.code, c.osErrno, c.verify, 10000), c.reason);
    }
}

TEST(FailureReason, BoundsAndServerTextsStayShortAndPrintable) {
    // Sizes take the unit that fits: 32 << 20 bytes gives 32 MiB, 512 << 10 gives 512 KiB, and
    // 1000, which is no whole KiB, stays in bytes.
    EXPECT_EQ(FailureReason::ForSize(size_t{32} << 20), "page larger than 32 MiB");
    EXPECT_EQ(FailureReason::ForSize(HttpLimits{}.MaxBodyBytes),
              "page larger than " + FailureReason::Size(HttpLimits{}.MaxBodyBytes));
    EXPECT_EQ(FailureReason::ForSize(size_t{512} << 10), "page larger than 512 KiB");
    EXPECT_EQ(FailureReason::ForSize(1000), "page larger than 1000 bytes");
    EXPECT_EQ(FailureReason::ForSilence(10000), "no answer for 10 s");
    EXPECT_EQ(FailureReason::ForSilence(1500), "no answer for 1.5 s");
    EXPECT_EQ(FailureReason::ForDuration(120000), "page not complete after 120 s");
    EXPECT_EQ(FailureReason::ForSlowness(1024, 15), "slower than 1 KiB/s for 15 s");

    // What a server sends is cut and cleaned: no control character reaches
    // the hint, and a huge header does not make a huge hint.
    EXPECT_EQ(FailureReason::ForRedirect("  http://a.example/\x01x\t "),
              "redirected to http://a.example/ x");
    const std::string longAddress = "http://example.org/" + std::string(1000, 'p');
    const std::string redirect = FailureReason::ForRedirect(longAddress);
    // The address has 19 + 1000 = 1019 characters. It is cut to 300 and gets three dots, so with
    // the 14 characters of the lead-in the text is 317 long.
    EXPECT_EQ(redirect.size(), std::string("redirected to ").size() + 300 + 3);
    EXPECT_EQ(redirect.substr(redirect.size() - 3), "...");
    // "404 " takes 4 characters, the phrase is cut from 200 to 60, and the dots add 3: 67 in all.
    EXPECT_EQ(FailureReason::ForStatus(404, std::string(200, 'z')).size(), 4 + 60 + 3);
}

TEST(FailureReason, LongHeadersFromAServerAreBounded) {
    TestHttpServer server;
    server.Set("/far", Moved(301, "http://example.org/" + std::string(100000, 'a')));
    const std::string reason = WorkerReason(server.Url("/far"), QuickOptions());
    // `rfind` with position 0 can match nowhere but at the start, so this is a "starts with" test
    // that does not search the long text.
    EXPECT_EQ(reason.rfind("redirected to http://example.org/aaa", 0), 0u) << reason;
    EXPECT_LT(reason.size(), 400u);
}

} // namespace
