#include "monitor/TMyThread.h"

#include "monitor/PageText.h"
#include "platform/AsciiText.h"
#include "platform/HttpClient.h"
#include "platform/ThreadPriority.h"

#include <utility>

TMyThread::TMyThread(WorkerOptions options) : Options(options) {
    HttpClient = std::make_unique<::HttpClient>(Options);
    Thread = std::thread([this] { Run(); });
}

TMyThread::~TMyThread() {
    Terminate();
    if (Thread.joinable()) {
        Thread.join();
    }
}

void TMyThread::Start() {
    // The release pairs with the acquire in Run(): TopicIndex and PageUrl,
    // written before, are visible to the worker. A terminated worker stays
    // closed.
    int32_t closed = GateClosed;
    if (Gate.compare_exchange_strong(closed, GateOpen, std::memory_order_release)) {
        Gate.notify_one();
    }
}

void TMyThread::Terminate() {
    int32_t closed = GateClosed;
    if (Gate.compare_exchange_strong(closed, GateCancelled, std::memory_order_release)) {
        Gate.notify_one();
        return;
    }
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

void TMyThread::Run() {
    SetCurrentThreadLowestPriority();
    Gate.wait(GateClosed, std::memory_order_acquire);
    if (Gate.load(std::memory_order_acquire) == GateOpen) {
        Execute();
    }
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
        if (!HttpClient || !HttpClient->Get(PageUrl, text)) {
            Success = false;
            return;
        }
        StripTags(text);
        PageLength = static_cast<int32_t>(text.size());
        PageText = std::move(text);
        Success = true;
    } catch (...) {
        // Out of memory on the way: a failed fetch like any other.
        Success = false;
        PageLength = 0;
    }
}
