#include "monitor/FetchLoop.h"

#include "platform/HttpClient.h"
#include "platform/ThreadPriority.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// How long one wait may last when nothing happens: the fetches' own time
// bounds (silence, total time) are checked in between.
constexpr int PollMs = 1000;

// Easy handles kept for the next fetches; more would only hold memory.
constexpr size_t SpareHandles = 8;

class Loop {
public:
    // Never destroyed: the thread waits on it until the process ends.
    static Loop& Shared() {
        static Loop* loop = new Loop;
        return *loop;
    }

    uint64_t Submit(FetchLoop::Job* job) {
        std::lock_guard lock(mutex);
        if (!Started()) {
            return 0;
        }
        try {
            incoming.emplace_back(++lastTicket, job);
        } catch (...) {
            return 0;
        }
        ++pending;
        WakeLocked();
        return lastTicket;
    }

    void Cancel(uint64_t ticket) {
        std::lock_guard lock(mutex);
        try {
            cancels.push_back(ticket);
        } catch (...) {
            return; // the fetch then ends by its own bounds
        }
        WakeLocked();
    }

    void Hold() {
        std::lock_guard lock(mutex);
        ++holds;
    }

    void Release() {
        std::lock_guard lock(mutex);
        if (--holds == 0 && wakeOwed) {
            wakeOwed = false;
            curl_multi_wakeup(multi);
        }
    }

    int Pending() {
        std::lock_guard lock(mutex);
        return pending;
    }

private:
    struct Running {
        FetchLoop::Job* Job;
        CURL* Easy;
    };

    // Starts the thread the first time; false when it cannot. Under `mutex`.
    bool Started() {
        if (thread.joinable()) {
            return true;
        }
        if (failed) {
            return false;
        }
        try {
            HttpClient::GlobalInit();
            multi = curl_multi_init();
            if (multi == nullptr) {
                failed = true;
                return false;
            }
            thread = std::thread([this] { Run(); });
        } catch (...) {
            curl_multi_cleanup(multi);
            multi = nullptr;
            failed = true;
            return false;
        }
        return true;
    }

    void WakeLocked() {
        if (holds > 0) {
            wakeOwed = true;
        } else {
            curl_multi_wakeup(multi);
        }
    }

    void Run() {
        SetCurrentThreadLowestPriority();
        std::vector<std::pair<uint64_t, FetchLoop::Job*>> starting;
        std::vector<uint64_t> ending;
        for (;;) {
            {
                std::lock_guard lock(mutex);
                std::swap(starting, incoming);
                std::swap(ending, cancels);
            }
            const std::unordered_set<uint64_t> cut(ending.begin(), ending.end());
            for (const auto& [ticket, job] : starting) {
                Start(ticket, job, cut.count(ticket) != 0);
            }
            for (const uint64_t ticket : ending) {
                CutOff(ticket);
            }
            starting.clear();
            ending.clear();
            int active = 0;
            curl_multi_perform(multi, &active);
            Collect();
            curl_multi_poll(multi, nullptr, 0, PollMs, nullptr);
        }
    }

    void Start(uint64_t ticket, FetchLoop::Job* job, bool cancelled) {
        if (cancelled) {
            Done();
            job->Finish(CURLE_ABORTED_BY_CALLBACK, true);
            return;
        }
        CURL* easy = TakeHandle();
        if (!job->Begin(easy)) {
            Done(); // counted while it still runs: Begin has concluded it already
            GiveHandle(easy);
            return;
        }
        try {
            running.emplace(ticket, Running{job, easy});
        } catch (...) {
            Done();
            job->Finish(CURLE_OUT_OF_MEMORY, false);
            GiveHandle(easy);
            return;
        }
        curl_easy_setopt(easy, CURLOPT_PRIVATE, reinterpret_cast<char*>(ticket));
        if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
            running.erase(ticket);
            Done();
            job->Finish(CURLE_OUT_OF_MEMORY, false);
            GiveHandle(easy);
        }
    }

    void CutOff(uint64_t ticket) {
        const auto found = running.find(ticket);
        if (found == running.end()) {
            return; // finished already
        }
        const Running fetch = found->second;
        running.erase(found);
        // Taking a handle off in mid-transfer closes its connection.
        curl_multi_remove_handle(multi, fetch.Easy);
        Done();
        fetch.Job->Finish(CURLE_ABORTED_BY_CALLBACK, true);
        GiveHandle(fetch.Easy);
    }

    // Finishes every fetch that libcurl reports done.
    void Collect() {
        int left = 0;
        while (const CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            CURL* easy = message->easy_handle;
            const CURLcode code = message->data.result;
            char* privateData = nullptr;
            curl_easy_getinfo(easy, CURLINFO_PRIVATE, &privateData);
            const auto ticket = reinterpret_cast<uint64_t>(privateData);
            curl_multi_remove_handle(multi, easy); // `message` is gone from here on
            const auto found = running.find(ticket);
            if (found == running.end()) {
                curl_easy_cleanup(easy); // cannot happen: every added handle is listed
                continue;
            }
            FetchLoop::Job* job = found->second.Job;
            running.erase(found);
            Done();
            job->Finish(code, false);
            GiveHandle(easy);
        }
    }

    CURL* TakeHandle() {
        if (spare.empty()) {
            return curl_easy_init();
        }
        CURL* easy = spare.back();
        spare.pop_back();
        return easy;
    }

    void GiveHandle(CURL* easy) {
        if (easy == nullptr) {
            return;
        }
        if (spare.size() < SpareHandles) {
            try {
                spare.push_back(easy);
                return;
            } catch (...) {
            }
        }
        curl_easy_cleanup(easy);
    }

    // One job fewer; called before the job's Finish, so that a worker seen
    // ended is no longer counted.
    void Done() {
        std::lock_guard lock(mutex);
        --pending;
    }

    // Guarded by mutex.
    std::mutex mutex;
    std::vector<std::pair<uint64_t, FetchLoop::Job*>> incoming;
    std::vector<uint64_t> cancels;
    uint64_t lastTicket = 0;
    int holds = 0;
    bool wakeOwed = false;
    bool failed = false;
    int pending = 0;
    std::thread thread;

    // Set once before the thread starts; curl_multi_wakeup is safe from any
    // thread, everything else on the multi handle runs on the loop's thread.
    CURLM* multi = nullptr;

    // The loop's thread only.
    std::unordered_map<uint64_t, Running> running;
    std::vector<CURL*> spare;
};

} // namespace

uint64_t FetchLoop::Submit(Job* job) {
    return Loop::Shared().Submit(job);
}

void FetchLoop::Cancel(uint64_t ticket) {
    if (ticket != 0) {
        Loop::Shared().Cancel(ticket);
    }
}

FetchLoop::Batch::Batch() {
    Loop::Shared().Hold();
}

FetchLoop::Batch::~Batch() {
    Loop::Shared().Release();
}

int FetchLoop::Pending() {
    return Loop::Shared().Pending();
}
