#include "monitor/TMyThread.h"

#include "monitor/PageText.h"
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
    // Handing the job over through the fetch thread's lock makes TopicIndex
    // and PageUrl, written before, visible to it.
    ticket = FetchLoop::Submit(this);
    Started = ticket != 0;
    if (!Started) {
        Success = false;
        PageLength = 0;
        FailReason = "no thread for the check";
        Phase.store(wpDone, std::memory_order_release);
    }
}

void TMyThread::Terminate() {
    if (Terminated) {
        return;
    }
    Terminated = true;
    // A fetch that has ended needs no word; asking costs the fetch thread a
    // wake-up at every harvest.
    if (Started && Phase.load(std::memory_order_acquire) == wpBusy) {
        FetchLoop::Cancel(ticket);
    }
}

void TMyThread::JoinBudget(SharedBodyBudget* budget) {
    HttpClient->JoinBudget(budget);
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

bool TMyThread::Begin(void* easy) {
    PageLength = 0;
    try {
        AddScheme(PageUrl);
    } catch (...) {
        Success = false;
        FailReason = "out of memory";
        Conclude();
        return false;
    }
    if (!HttpClient->Begin(PageUrl, body, easy)) {
        Success = false;
        FailReason = HttpClient->LastReason();
        Conclude();
        return false;
    }
    return true;
}

void TMyThread::Finish(int code, bool cutOff) {
    if (cutOff) {
        HttpClient->Abort();
    }
    try {
        std::string text = std::move(body);
        body = {};
        if (!HttpClient->End(code)) {
            Success = false;
            FailReason = HttpClient->LastReason();
        } else {
            // A copy of exactly the body's size; the download buffer itself
            // is stripped in place as before.
            std::string page(text);
            StripTags(text);
            // The length is the page's; the text is what the change test
            // compares, without what the topic's rules leave out.
            PageLength = static_cast<int32_t>(text.size());
            if (Rules) {
                Rules->Filter(text);
            }
            // The text may be kept for a long time as the topic's reference:
            // give back what stripping and the download buffer left unused.
            if (text.capacity() - text.size() > SlackLimit) {
                text.shrink_to_fit();
            }
            PageText = std::move(text);
            PageBody = std::move(page);
            ContentType = HttpClient->LastContentType();
            Success = true;
        }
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
    Conclude();
}

void TMyThread::Conclude() {
    // The worker may be destroyed once `Ended` is seen: keep the signal.
    const std::shared_ptr<Ending> end = End;
    // Last write of the results; the scheduler may harvest from here on.
    Phase.store(wpDone, std::memory_order_release);
    {
        std::lock_guard lock(end->Mutex);
        end->Ended = true;
    }
    end->Changed.notify_all();
}
