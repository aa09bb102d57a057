#include "platform/HttpClient.h"

#include "platform/AsciiText.h"
#include "platform/FailureReason.h"
#include "platform/LargeBlocks.h"
#include "platform/TrustStore.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#define POSTWARDEN_TCP_INFO 1
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* UserAgent = "Mozilla/3.0 (compatible; Indy Library)";
constexpr const char* AcceptHeader = "Accept: text/html, */*";

// Page lengths are signed 32-bit in the topic record and the data file.
constexpr size_t LargestLength = std::numeric_limits<int32_t>::max();

// Up to this size a body's buffer grows by doubling; see OnBody.
constexpr size_t DoublingLimit = size_t{256} << 10;

// How long one wait for network events may last: the time bounds are checked
// in between.
constexpr int PollMs = 1000;

struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

} // namespace

// The state of one GET, reached from libcurl's callbacks.
struct HttpClient::Transfer {
    CURL* handle = nullptr;
    const std::atomic<bool>* aborted = nullptr;
    int readTimeoutMs = 0;
    int connectTimeoutMs = 0;
    int totalTimeoutMs = 0;
    size_t maxBodyBytes = 0;
    int lowSpeedLimit = 0;
    int lowSpeedTimeSeconds = 0;
    std::string* body = nullptr;
    bool sawLocation = false;
    bool refused = false;
    bool tooLarge = false;
    bool requestSent = false;
    bool timedOut = false;
    bool tooLong = false;
    bool overBudget = false;
    // The shared budget this body counts against, if any, and what it took
    // so far; set from any thread, read and charged on the GET's own.
    std::atomic<SharedBodyBudget*> budget{nullptr};
    size_t charged = 0;
    // For the reason of a refusal: the last answer's reason phrase and the
    // address it sends the page to.
    std::string statusPhrase;
    std::string location;
    // The last answer's "Content-Type" value, for the page's charset.
    std::string contentType;
    Clock::time_point started;
    Clock::time_point lastActivity;
    std::vector<curl_socket_t> sockets; // open sockets of this handle
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // Sets the whole request on `easy`, a handle fresh or reset to
    // libcurl's defaults. False when libcurl refuses an option.
    bool Configure(CURL* easy, curl_slist* headers);

    void Begin(std::string* target) {
        body = target;
        sawLocation = refused = tooLarge = requestSent = timedOut = tooLong = overBudget = false;
        charged = 0;
        statusPhrase.clear();
        location.clear();
        contentType.clear();
        errorBuffer[0] = '\0';
        started = Clock::now();
    }

    bool RanTooLong() const {
        return Clock::now() - started > std::chrono::milliseconds(totalTimeoutMs);
    }

    void Touch() { lastActivity = Clock::now(); }

    bool ReadTimedOut() const {
        const int64_t quietMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastActivity)
                .count();
        if (quietMs <= readTimeoutMs) {
            return false;
        }
        // Ask the kernel only now: it is a system call, and the callbacks
        // run many times in every fetch.
        const int64_t kernelMs = KernelQuietMs();
        return kernelMs < 0 || kernelMs > readTimeoutMs;
    }

    // How long the kernel has seen no data arrive on our connection. The
    // callbacks below only hear of complete header lines and body pieces, so
    // a server trickling a header would look silent to them; the kernel
    // counts every byte. -1 when the system cannot tell.
    int64_t KernelQuietMs() const {
#ifdef POSTWARDEN_TCP_INFO
        int64_t quietest = -1;
        for (const curl_socket_t socket : sockets) {
            tcp_info info{};
            socklen_t size = sizeof info;
            if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) {
                continue;
            }
            // Only a connection that was set up has a meaningful time of
            // last receipt (it starts at the moment of connecting).
            const bool connected =
                info.tcpi_state == TCP_ESTABLISHED || info.tcpi_state == TCP_CLOSE_WAIT ||
                info.tcpi_state == TCP_FIN_WAIT1 || info.tcpi_state == TCP_FIN_WAIT2;
            if (connected && (quietest < 0 || info.tcpi_last_data_recv < quietest)) {
                quietest = info.tcpi_last_data_recv;
            }
        }
        return quietest;
#else
        return -1;
#endif
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Transfer*>(user);
        const size_t bytes = size * count;
        const std::string_view line(data, bytes);
        self->Touch();
        if (AsciiText::StartsWithNoCase(line, "http/")) {
            // A new answer begins (after an interim 1xx one).
            self->sawLocation = false;
            self->location.clear();
            self->contentType.clear();
            self->statusPhrase = PhraseOf(line);
        } else if (AsciiText::StartsWithNoCase(line, "location:")) {
            self->sawLocation = true;
            KeepText(self->location, line.substr(9));
        } else if (AsciiText::StartsWithNoCase(line, "content-type:")) {
            KeepText(self->contentType, Trimmed(line.substr(13)));
        } else if (line == "\r\n" || line == "\n") {
            // End of a header block: refuse at once rather than read a body
            // that is going to be thrown away.
            long code = 0;
            curl_easy_getinfo(self->handle, CURLINFO_RESPONSE_CODE, &code);
            if (code >= 200 && (code > 299 || self->sawLocation)) {
                self->refused = true;
                return 0;
            }
        }
        return bytes;
    }

    // "HTTP/1.1 404 Not Found\r\n" gives "Not Found".
    static std::string PhraseOf(std::string_view line) noexcept {
        const size_t code = line.find(' ');
        const size_t phrase = code == std::string_view::npos ? code : line.find(' ', code + 1);
        std::string text;
        if (phrase != std::string_view::npos) {
            KeepText(text, line.substr(phrase + 1));
        }
        return text;
    }

    // A header's value without the blanks and the line end around it.
    static std::string_view Trimmed(std::string_view value) noexcept {
        const size_t first = value.find_first_not_of(" \t");
        if (first == std::string_view::npos) {
            return {};
        }
        const size_t last = value.find_last_not_of(" \t\r\n");
        return value.substr(first, last - first + 1);
    }

    // Keeps at most a few hundred bytes of a header's text: enough to show,
    // and a hostile server cannot make it large.
    static void KeepText(std::string& into, std::string_view text) noexcept {
        try {
            into.assign(text.substr(0, std::min<size_t>(text.size(), 512)));
        } catch (const std::bad_alloc&) {
            into.clear(); // only the reason's words are lost
        }
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Transfer*>(user);
        const size_t bytes = size * count;
        std::string& body = *self->body;
        self->Touch();
        if (bytes > self->maxBodyBytes - body.size()) {
            self->tooLarge = true;
            return 0;
        }
        if (SharedBodyBudget* shared = self->budget.load(std::memory_order_acquire)) {
            // The first piece after joining brings what arrived before with it.
            const size_t owed = body.size() + bytes - self->charged;
            if (!shared->Take(owed)) {
                self->overBudget = true;
                return 0;
            }
            self->charged += owed;
        }
        try {
            // Small pages grow by doubling. Past that, the buffer takes the
            // whole bound at once: memory that was never written costs
            // nothing resident, and neither the copies of further doubling
            // nor the freed halves they leave behind are paid.
            const size_t needed = body.size() + bytes;
            if (needed > body.capacity()) {
                size_t wanted = std::max(needed, 2 * body.capacity());
                if (wanted > DoublingLimit) {
                    wanted = self->maxBodyBytes;
                }
                if (body.empty()) {
                    // The announced length, when there is one, is all it takes.
                    curl_off_t announced = -1;
                    curl_easy_getinfo(self->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
                    if (announced > 0 && static_cast<uint64_t>(announced) >= needed) {
                        wanted = static_cast<size_t>(announced);
                    }
                }
                body.reserve(std::min(wanted, self->maxBodyBytes));
            }
            body.append(data, bytes);
        } catch (const std::bad_alloc&) {
            return 0; // ends the transfer as a write error
        }
        return bytes;
    }

    // Hands back what the body took of a shared budget.
    void SettleBudget() {
        if (SharedBodyBudget* shared = budget.load(std::memory_order_acquire); shared && charged) {
            shared->Give(charged);
        }
        charged = 0;
    }

    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto* self = static_cast<Transfer*>(user);
        if (self->aborted->load(std::memory_order_relaxed)) {
            return 1;
        }
        if (self->RanTooLong()) {
            self->tooLong = true;
            return 1;
        }
        // Until the request is out, the connect timeout is in charge.
        if (self->requestSent && self->ReadTimedOut()) {
            self->timedOut = true;
            return 1;
        }
        return 0;
    }

    static int OnRequestReady(void* user, char*, char*, int, int) {
        auto* self = static_cast<Transfer*>(user);
        self->requestSent = true;
        self->Touch();
        return CURL_PREREQFUNC_OK;
    }

#ifdef POSTWARDEN_TCP_INFO
    static curl_socket_t OnOpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
        auto* self = static_cast<Transfer*>(user);
        // Close-on-exec: a sound player started meanwhile must not inherit it.
        const curl_socket_t socket =
            ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (socket == CURL_SOCKET_BAD) {
            return CURL_SOCKET_BAD;
        }
        try {
            self->sockets.push_back(socket);
        } catch (const std::bad_alloc&) {
            ::close(socket);
            return CURL_SOCKET_BAD;
        }
        return socket;
    }

    static int OnCloseSocket(void* user, curl_socket_t socket) {
        auto* self = static_cast<Transfer*>(user);
        std::erase(self->sockets, socket);
        return ::close(socket);
    }
#endif
};

namespace {

// Hands every TLS connection the process's shared trust store instead of
// letting the library parse the system's bundle again for each one.
CURLcode OnSslContext(CURL*, void* context, void*) {
    auto* store = static_cast<X509_STORE*>(TrustStore::Acquire());
    if (store == nullptr) {
        return CURLE_OUT_OF_MEMORY;
    }
    // Takes over our reference. The library then only sets the verification
    // flags that TrustStore already set, so the shared store stays as it is.
    SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(context), store);
    return CURLE_OK;
}

// The TLS sessions of the whole process, so that a fetch from a server that
// was seen before can resume its session instead of a full handshake. The
// peer and its name are still checked on every connection.
class SessionCache {
public:
    static CURLSH* Get() {
        // Never destroyed: clients may live until the process ends.
        static SessionCache* cache = new SessionCache;
        return cache->share;
    }

private:
    SessionCache() : share(curl_share_init()) {
        if (share == nullptr) {
            return;
        }
        if (curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Lock) != CURLSHE_OK ||
            curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Unlock) != CURLSHE_OK ||
            curl_share_setopt(share, CURLSHOPT_USERDATA, this) != CURLSHE_OK ||
            curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK) {
            curl_share_cleanup(share);
            share = nullptr;
        }
    }

    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<SessionCache*>(user)->locks[Slot(data)].lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<SessionCache*>(user)->locks[Slot(data)].unlock();
    }
    static size_t Slot(curl_lock_data data) {
        const auto slot = static_cast<size_t>(data);
        return slot < CURL_LOCK_DATA_LAST ? slot : 0;
    }

    CURLSH* share;
    std::mutex locks[CURL_LOCK_DATA_LAST];
};

// The libcurl handles of one thread, kept from one Get to the next. Making
// an easy and a multi handle (the multi with its wake-up socket pair) and
// destroying them again cost about as much as a whole loopback fetch.
//
// Nothing of one Get reaches the next: the easy handle is reset to libcurl's
// defaults and given the whole request again, it never holds cookies or
// stored credentials, every connection is closed when its Get ends (checked
// there), the multi handle is empty between Gets with any wake-up call taken
// off it, and a name looked up is never used again (the DNS cache timeout is
// zero). Only the TLS sessions are shared on purpose (SessionCache).
struct KeptHandles {
    CURL* Easy = nullptr;
    CURLM* Multi = nullptr;

    ~KeptHandles() {
        curl_multi_cleanup(Multi);
        curl_easy_cleanup(Easy);
    }
};

thread_local KeptHandles keptHandles;

// The handles one Get uses: the thread's kept ones when it has them,
// otherwise new ones; handed back to the thread at the end.
class ThreadHandles {
public:
    ThreadHandles() = default;
    ThreadHandles(const ThreadHandles&) = delete;
    ThreadHandles& operator=(const ThreadHandles&) = delete;

    ~ThreadHandles() {
        if (keptHandles.Easy == nullptr && keptHandles.Multi == nullptr) {
            keptHandles.Easy = std::exchange(Easy, nullptr);
            keptHandles.Multi = std::exchange(Multi, nullptr);
        }
        Discard();
    }

    // False when libcurl cannot give a handle.
    bool Take() {
        Easy = std::exchange(keptHandles.Easy, nullptr);
        Multi = std::exchange(keptHandles.Multi, nullptr);
        if (Easy == nullptr) {
            Easy = curl_easy_init(); // a kept one is reset by Begin
        }
        if (Multi == nullptr) {
            Multi = curl_multi_init();
        }
        return Easy != nullptr && Multi != nullptr;
    }

    // Destroys the handles instead of keeping them.
    void Discard() {
        curl_multi_cleanup(std::exchange(Multi, nullptr));
        curl_easy_cleanup(std::exchange(Easy, nullptr));
    }

    CURL* Easy = nullptr;
    CURLM* Multi = nullptr;
};

} // namespace

bool HttpClient::Transfer::Configure(CURL* h, curl_slist* headers) {
    bool ok = true;
    auto set = [&](CURLoption option, auto value) {
        ok = ok && curl_easy_setopt(h, option, value) == CURLE_OK;
    };
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_ERRORBUFFER, errorBuffer);
    // Only the web: an address that merely contains "http://" somewhere must
    // not reach files or other protocols.
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_DEFAULT_PROTOCOL, "http");
    set(CURLOPT_HTTPGET, 1L);
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_USERAGENT, UserAgent);
    set(CURLOPT_HTTPHEADER, headers);
    set(CURLOPT_FOLLOWLOCATION, 0L);
    // No proxy, whatever the environment says.
    set(CURLOPT_PROXY, "");
    set(CURLOPT_NOPROXY, "*");
    set(CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    set(CURLOPT_FRESH_CONNECT, 1L);
    set(CURLOPT_FORBID_REUSE, 1L);
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeoutMs));
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    // The certificates come from the shared store (OnSslContext), never
    // from files of the library's own choosing.
    set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    set(CURLOPT_SSL_CTX_FUNCTION, &OnSslContext);
    // The library's own cache of trust stores lives in one multi handle and
    // would only shadow the shared one.
    set(CURLOPT_CA_CACHE_TIMEOUT, 0L);
    if (CURLSH* sessions = SessionCache::Get()) {
        set(CURLOPT_SHARE, sessions);
    }
    // Nothing else outlives a fetch: no address is remembered either.
    set(CURLOPT_DNS_CACHE_TIMEOUT, 0L);
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBodyBytes));
    if (lowSpeedLimit > 0 && lowSpeedTimeSeconds > 0) {
        set(CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(lowSpeedLimit));
        set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(lowSpeedTimeSeconds));
    }
    set(CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    set(CURLOPT_WRITEDATA, this);
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
    set(CURLOPT_XFERINFODATA, this);
    set(CURLOPT_PREREQFUNCTION, &Transfer::OnRequestReady);
    set(CURLOPT_PREREQDATA, this);
#ifdef POSTWARDEN_TCP_INFO
    set(CURLOPT_OPENSOCKETFUNCTION, &Transfer::OnOpenSocket);
    set(CURLOPT_OPENSOCKETDATA, this);
    set(CURLOPT_CLOSESOCKETFUNCTION, &Transfer::OnCloseSocket);
    set(CURLOPT_CLOSESOCKETDATA, this);
#endif
    return ok;
}

bool SharedBodyBudget::Take(size_t bytes) {
    size_t now = used.load(std::memory_order_relaxed);
    do {
        if (bytes > Limit || now > Limit - bytes) {
            return false;
        }
    } while (!used.compare_exchange_weak(now, now + bytes, std::memory_order_relaxed));
    return true;
}

void HttpClient::GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The crypto library's error texts (some thousands of strings in a
        // table of their own, about 0.7 MB resident) would only ever end up
        // in a fetch's error text, which nobody reads: a failed fetch is just
        // a failed topic. Declined before the library's own start-up loads
        // them; the certificate problems keep their words, which come from
        // elsewhere.
        OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_SSL_STRINGS | OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS |
                             OPENSSL_INIT_LOAD_CONFIG,
                         nullptr);
        curl_global_init(CURL_GLOBAL_DEFAULT);
        // Page bodies and texts are the large blocks of this program.
        ReturnLargeBlocksToTheSystem();
    });
}

HttpClient::HttpClient(int readTimeoutMs, int connectTimeoutMs)
    : HttpClient([&] {
          HttpLimits limits;
          limits.ReadTimeoutMs = readTimeoutMs;
          limits.ConnectTimeoutMs = connectTimeoutMs;
          return limits;
      }()) {}

HttpClient::HttpClient(const HttpLimits& limits) : transfer(std::make_unique<Transfer>()) {
    GlobalInit();
    std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, AcceptHeader));
    if (!headers) {
        throw std::bad_alloc();
    }
    Transfer* t = transfer.get();
    t->aborted = &aborted;
    t->readTimeoutMs = limits.ReadTimeoutMs;
    t->connectTimeoutMs = limits.ConnectTimeoutMs;
    t->totalTimeoutMs = limits.TotalTimeoutMs;
    t->maxBodyBytes = std::min(limits.MaxBodyBytes, LargestLength);
    t->lowSpeedLimit = limits.LowSpeedLimit;
    t->lowSpeedTimeSeconds = limits.LowSpeedTimeSeconds;
    requestHeaders = headers.release();
}

HttpClient::~HttpClient() {
    curl_slist_free_all(static_cast<curl_slist*>(requestHeaders));
}

void HttpClient::Abort() {
    std::lock_guard lock(abortLock);
    aborted.store(true, std::memory_order_relaxed);
    if (multi != nullptr) {
        curl_multi_wakeup(static_cast<CURLM*>(multi));
    }
}

// Runs the GET on the client's own multi handle rather than through
// curl_easy_perform, so that Abort() can cut a wait short from outside.
int HttpClient::Perform(void* easy, void* driver) {
    CURLM* m = static_cast<CURLM*>(driver);
    CURL* h = static_cast<CURL*>(easy);
    if (curl_multi_add_handle(m, h) != CURLM_OK) {
        return CURLE_OUT_OF_MEMORY;
    }
    CURLcode code = CURLE_ABORTED_BY_CALLBACK;
    int running = 1;
    while (!aborted.load(std::memory_order_relaxed)) {
        if (curl_multi_perform(m, &running) != CURLM_OK) {
            code = CURLE_OUT_OF_MEMORY;
            break;
        }
        if (running == 0) {
            int left = 0;
            code = CURLE_RECV_ERROR; // no word from libcurl: take it as failed
            while (const CURLMsg* message = curl_multi_info_read(m, &left)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == h) {
                    code = message->data.result;
                }
            }
            break;
        }
        if (curl_multi_poll(m, nullptr, 0, PollMs, nullptr) != CURLM_OK) {
            code = CURLE_OUT_OF_MEMORY;
            break;
        }
    }
    // Removing a handle in mid-transfer closes its connection.
    curl_multi_remove_handle(m, h);
    return code;
}

void HttpClient::JoinBudget(SharedBodyBudget* budget) {
    transfer->budget.store(budget, std::memory_order_release);
}

bool HttpClient::Begin(const std::string& url, std::string& body, void* easy) {
    body.clear();
    transfer->Begin(&body);
    transfer->handle = nullptr;
    result = Result::Failed;
    status = 0;
    errorText.clear();
    reason.clear();
    contentType.clear();

    if (aborted.load(std::memory_order_relaxed)) {
        result = Result::Aborted;
        errorText = curl_easy_strerror(CURLE_ABORTED_BY_CALLBACK);
        DescribeFailure(CURLE_ABORTED_BY_CALLBACK, nullptr);
        return false;
    }
    // libcurl reads a C string: a NUL inside would silently fetch a shorter
    // address than the one given.
    if (url.find('\0') != std::string::npos) {
        errorText = "the address contains a NUL byte";
        DescribeFailure(CURLE_URL_MALFORMAT, nullptr);
        return false;
    }
    if (easy == nullptr) {
        errorText = "libcurl could not create a handle";
        DescribeFailure(CURLE_OUT_OF_MEMORY, nullptr);
        return false;
    }
    CURL* h = static_cast<CURL*>(easy);
    // Nothing of a GET before may reach this one.
    curl_easy_reset(h);
    transfer->handle = h;
    if (!transfer->Configure(h, static_cast<curl_slist*>(requestHeaders))) {
        errorText = "libcurl refused an option of the fetch request";
        DescribeFailure(CURLE_FAILED_INIT, nullptr);
        return false;
    }
    const CURLcode code = curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    if (code != CURLE_OK) {
        End(code);
        return false;
    }
    return true;
}

bool HttpClient::Get(const std::string& url, std::string& body) {
    ThreadHandles handles;
    const bool taken = handles.Take();
    if (!Begin(url, body, taken ? handles.Easy : nullptr)) {
        return false;
    }
    CURL* h = handles.Easy;
    {
        std::lock_guard lock(abortLock);
        multi = handles.Multi;
    }
    const int code = Perform(h, handles.Multi);
    bool wokenUp = false;
    {
        std::lock_guard lock(abortLock);
        multi = nullptr;
        wokenUp = aborted.load(std::memory_order_relaxed);
    }
    if (wokenUp) {
        // Take the wake-up call off the multi handle, so that the next
        // Get on this thread does not start with it.
        curl_multi_poll(handles.Multi, nullptr, 0, 0, nullptr);
    }
#ifdef POSTWARDEN_TCP_INFO
    // Every connection is closed by now; should one have stayed open after
    // all, the handles go with it rather than serve another Get.
    if (!transfer->sockets.empty()) {
        const bool accepted = End(code);
        handles.Discard();
        return accepted;
    }
#endif
    return End(code);
}

bool HttpClient::End(int endCode) {
    auto code = static_cast<CURLcode>(endCode);
    CURL* h = transfer->handle;
    if (h != nullptr) {
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    }
    transfer->SettleBudget();

    const bool statusAccepted = status >= 200 && status <= 299 && !transfer->sawLocation;
    if (aborted.load(std::memory_order_relaxed)) {
        result = Result::Aborted;
        code = CURLE_ABORTED_BY_CALLBACK;
        if (transfer->body != nullptr) {
            transfer->body->clear();
        }
    } else if (transfer->refused || (code == CURLE_OK && !statusAccepted)) {
        result = Result::Refused;
    } else if (transfer->timedOut) {
        result = Result::ReadTimeout;
    } else if (transfer->tooLong) {
        result = Result::TooLong;
    } else if (transfer->overBudget) {
        result = Result::OverBudget;
    } else if (code == CURLE_OPERATION_TIMEDOUT && transfer->requestSent) {
        // Our own time bounds end a GET through the progress callback; once
        // the request is out, the library's timeout is its low-speed limit
        // (before that, it is the connect timeout).
        result = Result::TooSlow;
    } else if (transfer->tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        result = Result::TooLarge;
    } else if (code != CURLE_OK) {
        result = Result::Failed;
    } else {
        result = Result::Accepted;
    }
    if (code != CURLE_OK) {
        errorText =
            transfer->errorBuffer[0] != '\0' ? transfer->errorBuffer : curl_easy_strerror(code);
    }
    if (result != Result::Accepted) {
        DescribeFailure(code, h);
    } else {
        contentType = transfer->contentType;
    }
    transfer->handle = nullptr;
    return result == Result::Accepted;
}

void HttpClient::DescribeFailure(int code, void* easy) {
    const Transfer& t = *transfer;
    switch (result) {
    case Result::Accepted:
        reason.clear();
        return;
    case Result::Refused:
        reason = t.sawLocation ? FailureReason::ForRedirect(t.location)
                               : FailureReason::ForStatus(status, t.statusPhrase);
        return;
    case Result::ReadTimeout:
        reason = FailureReason::ForSilence(t.readTimeoutMs);
        return;
    case Result::TooLarge:
        reason = FailureReason::ForSize(t.maxBodyBytes);
        return;
    case Result::TooLong:
        reason = FailureReason::ForDuration(t.totalTimeoutMs);
        return;
    case Result::TooSlow:
        reason = FailureReason::ForSlowness(t.lowSpeedLimit, t.lowSpeedTimeSeconds);
        return;
    case Result::OverBudget: {
        SharedBodyBudget* shared = t.budget.load(std::memory_order_acquire);
        reason = "slow pages together larger than " +
                 FailureReason::Size(shared ? shared->Limit : t.maxBodyBytes);
        return;
    }
    case Result::Aborted:
    case Result::Failed:
        break;
    }
    long osErrno = 0;
    long verifyResult = 0;
    if (easy != nullptr) {
        curl_easy_getinfo(static_cast<CURL*>(easy), CURLINFO_OS_ERRNO, &osErrno);
        curl_easy_getinfo(static_cast<CURL*>(easy), CURLINFO_SSL_VERIFYRESULT, &verifyResult);
    }
    // libcurl checks the name itself, after the chain passed, and then
    // leaves no telling result of the chain's check behind; its message
    // says it.
    if (code == CURLE_PEER_FAILED_VERIFICATION &&
        std::string_view(t.errorBuffer).find("host name") != std::string_view::npos) {
        verifyResult = X509_V_ERR_HOSTNAME_MISMATCH;
    }
    // libcurl calls an answer without a status line a protocol it does not
    // speak (HTTP/0.9); for the user it is simply no HTTP answer.
    if (code == CURLE_UNSUPPORTED_PROTOCOL && t.requestSent) {
        code = CURLE_WEIRD_SERVER_REPLY;
    }
    reason = FailureReason::ForTransport(code, osErrno, verifyResult, t.connectTimeoutMs);
}
