#include "monitor/TMyThread.h"

#include "monitor/PageText.h"
#include "monitor/WorkerThreadPool.h"
#include "platform/AsciiText.h"
#include "platform/HttpClient.h"

#include <utility>

namespace {

// Unused room in a page text beyond which it is handed back.
constexpr size_t SlackLimit = size_t{64} << 10;

} // namespace

TMyThread::TMyThread(WorkerOptions options) : Options(options) {
    HttpClient = std::make_unique<::HttpClient>(Options);
}

TMyThread::~TMyThread() {
    Terminate();
    if (Started) {
        std::unique_lock lock(End->Mutex);
        End->Changed.wait(lock, [this] { return End->Ended; });
    }
}

void TMyThread::Start() {
    if (Started || Terminated) {
        return;
    }
    // Handing the job over through the pool thread's lock makes TopicIndex and
    // PageUrl, written before, visible to the worker's thread.
    Started = WorkerThreadPool::Run([this, end = End] {
        Execute();
        // The worker may be destroyed from here on; only `end` is touched.
        {
            std::lock_guard lock(end->Mutex);
            end->Ended = true;
        }
        end->Changed.notify_all();
    });
    if (!Started) {
        Success = false;
        PageLength = 0;
        FailReason = "no thread for the check";
        Phase.store(wpDone, std::memory_order_release);
    }
}

void TMyThread::Terminate() {
    Terminated = true;
    std::lock_guard lock(ClientLock);
    if (HttpClient) {
        HttpClient->Abort();
    }
}

void TMyThread::AddScheme(std::string& Url) {
    if (AsciiText::StartsWithNoCase(Url, "http://") ||
        AsciiText::StartsWithNoCase(Url, "https://")) {
        return;
    }
    if (Url.find("http://") != std::string::npos) {
        return;
    }
    Url.insert(0, "http://");
}

void TMyThread::Execute() {
    FetchPage();
    // Last write of the results; the scheduler may harvest from here on.
    Phase.store(wpDone, std::memory_order_release);
    // Destroying the client closes a connection that is still open.
    std::lock_guard lock(ClientLock);
    HttpClient.reset();
}

void TMyThread::FetchPage() {
    PageLength = 0;
    try {
        std::string text;
        AddScheme(PageUrl);
        if (!HttpClient) {
            Success = false;
            FailReason = "check stopped";
            return;
        }
        if (!HttpClient->Get(PageUrl, text)) {
            Success = false;
            FailReason = HttpClient->LastReason();
            return;
        }
        // A copy of exactly the body's size; the download buffer itself is
        // stripped in place as before.
        std::string body(text);
        StripTags(text);
        // The text may be kept for a long time as the topic's reference:
        // give back what stripping and the download buffer left unused.
        if (text.capacity() - text.size() > SlackLimit) {
            text.shrink_to_fit();
        }
        PageLength = static_cast<int32_t>(text.size());
        PageText = std::move(text);
        PageBody = std::move(body);
        ContentType = HttpClient->LastContentType();
        Success = true;
    } catch (...) {
        // Out of memory on the way: a failed fetch like any other.
        Success = false;
        PageLength = 0;
        PageBody = {};
        try {
            FailReason = "out of memory";
        } catch (...) {
        }
    }
}
