/*
 * Serves prepared replies over HTTP on 127.0.0.1. One thread accepts connections and starts
 * another for each; that one reads a single request head, records it, picks the reply for its
 * target, plays it in the reply's mode and closes the socket. The mutex guards the reply tables,
 * the recorded requests, the connection list and the release and stop flags, while the condition
 * variable announces new requests, release and stop. Threads blocked in poll are stopped through a
 * pipe instead, which they watch beside their socket.
 */
#include "support/TestHttpServer.h"

#include "platform/AsciiText.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace {

// Reading stops once the head has reached this size without a blank line; such a connection is
// closed with no reply and no recorded request.
constexpr size_t MaxRequestHead = 64 * 1024;

std::string ReasonFor(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 300:
        return "Multiple Choices";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Lower-case hexadecimal without leading zeros, the form used for chunk sizes: 26 gives "1a". The
// loop tests at its end so that 0 gives "0" and not an empty string.
std::string Hex(size_t value) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    do {
        out.insert(out.begin(), digits[value % 16]);
        value /= 16;
    } while (value != 0);
    return out;
}

std::string Trim(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) {
        ++begin;
    }
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) {
        --end;
    }
    return std::string(text.substr(begin, end - begin));
}

TestHttpRequest ParseRequest(std::string head) {
    TestHttpRequest request;
    request.Raw = head;
    size_t lineStart = 0;
    bool first = true;
    while (lineStart < head.size()) {
        size_t lineEnd = head.find("\r\n", lineStart);
        if (lineEnd == std::string::npos) {
            lineEnd = head.size();
        }
        const std::string_view line(head.data() + lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 2;
        if (line.empty()) {
            break;
        }
        if (first) {
            first = false;
            const size_t space1 = line.find(' ');
            // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the two characters
            // from 4. Without a first space this search fails as well, and method, target and
            // version stay empty.
            const size_t space2 = line.find(' ', space1 == std::string_view::npos ? 0 : space1 + 1);
            if (space1 != std::string_view::npos && space2 != std::string_view::npos) {
                request.Method = std::string(line.substr(0, space1));
                request.Target = std::string(line.substr(space1 + 1, space2 - space1 - 1));
                request.Version = std::string(line.substr(space2 + 1));
            }
            continue;
        }
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            request.Headers.emplace_back(std::string(line.substr(0, colon)),
                                         Trim(line.substr(colon + 1)));
        }
    }
    return request;
}

} // namespace

TestHttpReply TestHttpReply::Ok(std::string body) {
    TestHttpReply reply;
    reply.Body = std::move(body);
    return reply;
}

TestHttpReply TestHttpReply::WithStatus(int status, std::string body) {
    TestHttpReply reply;
    reply.Status = status;
    reply.Body = std::move(body);
    return reply;
}

TestHttpReply TestHttpReply::Behaving(Mode how) {
    TestHttpReply reply;
    reply.How = how;
    return reply;
}

// Builds the bytes to send. A non-empty Raw replaces everything else, which lets a test send a
// malformed reply.
std::string TestHttpReply::Wire() const {
    if (!Raw.empty()) {
        return Raw;
    }
    std::string out = "HTTP/1.1 " + std::to_string(Status) + " " +
                      (Reason.empty() ? ReasonFor(Status) : Reason) + "\r\n";
    for (const auto& [name, value] : Headers) {
        out += name + ": " + value + "\r\n";
    }
    // Chunked wins over ContentLength. With neither, only the closing of the connection marks the
    // end of the body.
    if (Chunked) {
        out += "Transfer-Encoding: chunked\r\n";
    } else if (ContentLength) {
        out += "Content-Length: " + std::to_string(Body.size()) + "\r\n";
    }
    out += "Connection: close\r\n\r\n";
    if (!Chunked) {
        return out + Body;
    }
    // A step of 0 would never advance the loop, so it counts as 1. Five bytes with a step of 2 go
    // out as chunks of 2, 2 and 1, followed by the zero-sized chunk that ends the body.
    const size_t step = ChunkSize == 0 ? 1 : ChunkSize;
    for (size_t at = 0; at < Body.size(); at += step) {
        const std::string_view piece = std::string_view(Body).substr(at, step);
        out += Hex(piece.size()) + "\r\n";
        out += piece;
        out += "\r\n";
    }
    return out + "0\r\n\r\n";
}

std::optional<std::string> TestHttpRequest::Header(std::string_view name) const {
    for (const auto& [key, value] : Headers) {
        if (AsciiText::EqualsNoCase(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

TestHttpServer::TestHttpServer() {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        throw std::runtime_error("test server: no pipe");
    }
    wakeRead = pipeEnds[0];
    wakeWrite = pipeEnds[1];

    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname reports below.
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener, 128) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (listener >= 0) {
            close(listener);
        }
        close(wakeRead);
        close(wakeWrite);
        throw std::runtime_error("test server: cannot listen on 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    // Started last, because the thread uses the listener and the pipe at once.
    acceptor = std::thread([this] { AcceptLoop(); });
}

TestHttpServer::~TestHttpServer() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    // Wakes the threads held in WaitForRelease; those blocked in poll need the byte written below.
    // Both must happen before the joins, or a join could wait forever.
    changed.notify_all();
    const char byte = 0;
    // The byte is not read by any thread, so the pipe stays readable and each later poll sees the
    // stop too.
    [[maybe_unused]] const ssize_t ignored = write(wakeWrite, &byte, 1);
    acceptor.join();
    // No new connections now; the list is ours alone.
    for (auto& connection : live) {
        connection->Thread.join();
    }
    // Closed only after the joins, since the threads poll these descriptors until they end.
    close(listener);
    close(wakeRead);
    close(wakeWrite);
}

std::string TestHttpServer::HostPort() const {
    return "127.0.0.1:" + std::to_string(port);
}

std::string TestHttpServer::Url(std::string_view path) const {
    return "http://" + HostPort() + std::string(path);
}

void TestHttpServer::Set(const std::string& path, TestHttpReply reply) {
    SetSequence(path, {std::move(reply)});
}

void TestHttpServer::SetSequence(const std::string& path, std::vector<TestHttpReply> sequence) {
    std::lock_guard lock(mutex);
    replies[path] = std::move(sequence);
    // Starts the new sequence at its first reply even when the path was requested before.
    served[path] = 0;
}

void TestHttpServer::Release() {
    {
        std::lock_guard lock(mutex);
        // The flag is not cleared when a held reply goes out, so later Hold replies are sent
        // without waiting.
        released = true;
    }
    changed.notify_all();
}

std::vector<TestHttpRequest> TestHttpServer::Requests() const {
    std::lock_guard lock(mutex);
    return requests;
}

size_t TestHttpServer::RequestCount() const {
    std::lock_guard lock(mutex);
    return requests.size();
}

size_t TestHttpServer::ConnectionCount() const {
    std::lock_guard lock(mutex);
    return connections;
}

bool TestHttpServer::WaitForRequests(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex);
    // The condition is also tested before the wait, so earlier requests count. A request counts
    // once its head has been read, which can be before its reply is sent.
    return changed.wait_for(lock, timeout, [&] { return requests.size() >= count; });
}

void TestHttpServer::AcceptLoop() {
    for (;;) {
        pollfd watch[2] = {{listener, POLLIN, 0}, {wakeRead, POLLIN, 0}};
        if (poll(watch, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (watch[1].revents != 0) {
            return;
        }
        const int socket = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) {
            continue;
        }
        const int one = 1;
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

        std::lock_guard lock(mutex);
        ++connections;
        // Join the connections that have ended, so a long run keeps few threads.
        for (auto it = live.begin(); it != live.end();) {
            // Finished is set under this mutex as the thread's last step, so a join made while
            // holding the lock cannot wait for a thread that still needs it.
            if ((*it)->Finished) {
                (*it)->Thread.join();
                it = live.erase(it);
            } else {
                ++it;
            }
        }
        auto connection = std::make_unique<Connection>();
        // The thread keeps this pointer. It stays valid when the list grows, because only the
        // unique_ptr moves, and the object is erased only after its thread was joined.
        Connection* raw = connection.get();
        connection->Thread = std::thread([this, socket, raw] { Serve(socket, raw); });
        live.push_back(std::move(connection));
    }
}

void TestHttpServer::Serve(int socket, Connection* connection) {
    std::string head;
    bool complete = false;
    while (!complete && head.size() < MaxRequestHead) {
        pollfd watch[2] = {{socket, POLLIN, 0}, {wakeRead, POLLIN, 0}};
        if (poll(watch, 2, -1) < 0 && errno != EINTR) {
            break;
        }
        if (watch[1].revents != 0) {
            break;
        }
        // Also reached after an interrupted poll, which leaves revents at 0; the loop then waits
        // again.
        if (watch[0].revents == 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0) {
            break;
        }
        head.append(buffer, static_cast<size_t>(got));
        const size_t end = head.find("\r\n\r\n");
        if (end != std::string::npos) {
            // Keeps the blank line and cuts off what follows it, so body bytes are not recorded.
            head.resize(end + 4);
            complete = true;
        }
    }

    if (complete) {
        TestHttpRequest request = ParseRequest(head);
        const std::string target = request.Target;
        {
            std::lock_guard lock(mutex);
            // Recorded before the reply is chosen, so a test can wait for a request whose reply is
            // still held back.
            requests.push_back(std::move(request));
        }
        changed.notify_all();

        const TestHttpReply reply = ReplyFor(target);
        switch (reply.How) {
        case TestHttpReply::Mode::Answer:
            SendAll(socket, reply.Wire());
            break;
        case TestHttpReply::Mode::Hold:
            WaitForRelease();
            SendAll(socket, reply.Wire());
            break;
        case TestHttpReply::Mode::Trickle: {
            const std::string wire = reply.Wire();
            for (size_t i = 0; i < wire.size(); ++i) {
                // The pause comes before each byte but the first: 200 bytes at 10 ms take at least
                // about 2 seconds. A server stop or a lost client ends the reply early.
                if ((i > 0 && !Pause(reply.TrickleMs)) || !SendAll(socket, wire.substr(i, 1))) {
                    break;
                }
            }
            break;
        }
        case TestHttpReply::Mode::Endless: {
            TestHttpReply head = reply;
            head.Body.clear();
            head.Chunked = false;
            // With the body and both length forms off, Wire adds nothing that tells the client
            // where the body ends.
            head.ContentLength = false;
            // An empty body must not enter the loop: SendAll succeeds at once on no bytes, so the
            // loop would spin forever.
            if (SendAll(socket, head.Wire()) && !reply.Body.empty()) {
                while (SendAll(socket, reply.Body)) {
                }
            }
            break;
        }
        case TestHttpReply::Mode::Silent:
            // Until the client gives up (or the server ends).
            for (;;) {
                pollfd watch[2] = {{socket, POLLIN, 0}, {wakeRead, POLLIN, 0}};
                if (poll(watch, 2, -1) < 0 && errno != EINTR) {
                    break;
                }
                char buffer[256];
                // Bytes from the client are read and dropped; a result of 0 means it closed the
                // connection, a negative one an error.
                if (watch[1].revents != 0 ||
                    (watch[0].revents != 0 && recv(socket, buffer, sizeof buffer, 0) <= 0)) {
                    break;
                }
            }
            break;
        case TestHttpReply::Mode::Close:
            break;
        case TestHttpReply::Mode::Reset: {
            // Lingering switched on with a time of 0 makes the close below reset the connection
            // instead of ending it normally.
            const linger abort{1, 0};
            setsockopt(socket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            break;
        }
        }
    }
    close(socket);
    std::lock_guard lock(mutex);
    connection->Finished = true;
}

TestHttpReply TestHttpServer::ReplyFor(const std::string& target) {
    std::lock_guard lock(mutex);
    // The full target is tried first, so "/a?x=1" can have its own replies; otherwise the query is
    // cut off and "/a" is looked up.
    auto found = replies.find(target);
    if (found == replies.end()) {
        found = replies.find(target.substr(0, target.find('?')));
    }
    if (found == replies.end() || found->second.empty()) {
        return TestHttpReply::WithStatus(404, "not found");
    }
    // Counted under the key that matched, so "/a?x=1" and "/a?x=2" share one sequence when both
    // fall back to "/a".
    size_t& count = served[found->first];
    // The last reply repeats: with two replies, successive requests get indexes 0, 1, 1 and so on.
    // Empty sequences were handled above, so the subtraction cannot wrap.
    const size_t index = std::min(count, found->second.size() - 1);
    ++count;
    return found->second[index];
}

bool TestHttpServer::SendAll(int socket, std::string_view bytes) const {
    while (!bytes.empty()) {
        pollfd watch[2] = {{socket, POLLOUT, 0}, {wakeRead, POLLIN, 0}};
        if (poll(watch, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (watch[1].revents != 0) {
            return false;
        }
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE,
        // which would by default end the test process. MSG_DONTWAIT leaves the waiting to poll,
        // where a stop is noticed.
        const ssize_t sent = send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                continue;
            }
            return false;
        }
        // One send may take only part of the bytes; the rest goes out in the next round.
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

bool TestHttpServer::Pause(int ms) const {
    pollfd watch{wakeRead, POLLIN, 0};
    // Poll gives 0 only when the whole time passed; the stop byte makes it return 1 early, so the
    // result is false.
    return poll(&watch, 1, ms) == 0;
}

void TestHttpServer::WaitForRelease() const {
    std::unique_lock lock(mutex);
    // Stopping ends the wait as well, or the destructor would never finish joining a thread whose
    // reply was not released.
    changed.wait(lock, [this] { return released || stopping; });
}
