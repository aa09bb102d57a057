// Slow pages beside quick ones, as a whole program run: twenty pages that a
// loopback server trickles at 1.1 to 4 KiB/s (each far longer than the two
// minutes a fetch may take) come first in the table, ten quick pages of
// about 7 KB after them, interval 0, the real 500 ms tick. Reports when each
// quick topic got its first check and how many checks it got in the run
// (90 s unless given), then how long deleting a slow topic and, 15 s later,
// stopping the monitor took with the slow fetches under way.
//
//     build/<dir>/bin/slow_lane_run [seconds]
//
// This file has its own main(); the benchmark library's main is not pulled
// in from its static archive.
#include "LoopbackListener.h"
#include "ThreadPages.h"
#include "engine/Monitor.h"

#include <QCoreApplication>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int SlowPages = 20;
constexpr int QuickPages = 10;

// Sends `answer` at `bytesPerSecond`, in pieces ten times a second, until
// it is sent or the client goes.
void Trickle(int socket, const std::string& answer, double bytesPerSecond) {
    const auto piece = static_cast<size_t>(bytesPerSecond / 10);
    auto next = Clock::now();
    for (size_t sent = 0; sent < answer.size(); sent += piece) {
        const size_t size = std::min(piece, answer.size() - sent);
        if (send(socket, answer.data() + sent, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) {
            return;
        }
        next += std::chrono::milliseconds(100);
        std::this_thread::sleep_until(next);
    }
}

// One thread per connection: "/s<n>" trickles slow page n, "/p<n>" answers
// quick page n at once.
void Serve(int listener) {
    const std::vector<std::string> quick = ThreadPageAnswers(QuickPages);
    const std::string big(1 << 20, 'x');
    const std::string slowAnswer =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
        std::to_string(big.size()) + "\r\n\r\n" + big;
    for (;;) {
        const int socket = accept(listener, nullptr, nullptr);
        if (socket < 0) {
            continue;
        }
        std::thread([socket, &quick, &slowAnswer] {
            std::string head;
            char buffer[2048];
            while (head.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = recv(socket, buffer, sizeof buffer, 0);
                if (got <= 0) {
                    break;
                }
                head.append(buffer, static_cast<size_t>(got));
            }
            const size_t slow = head.find("/s");
            if (slow != std::string::npos) {
                const int n = std::atoi(head.c_str() + slow + 2);
                Trickle(socket, slowAnswer, 1024 * (1.1 + 2.9 * n / (SlowPages - 1)));
            } else {
                const std::string answer = AnswerFor(head, quick);
                send(socket, answer.data(), answer.size(), MSG_NOSIGNAL);
            }
            close(socket);
        }).detach();
    }
}

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 90;
    uint16_t port = 0;
    const int listener = ListenOnLoopback(port);
    if (listener < 0) {
        std::perror("listen");
        return 1;
    }
    std::thread(Serve, listener).detach();
    const std::string base = "http://127.0.0.1:" + std::to_string(port);

    QCoreApplication app(argc, argv);
    Monitor monitor;
    monitor.Pause();
    monitor.Settings().CheckInterval = 0;
    for (int i = 0; i < SlowPages; ++i) {
        monitor.AddTopic("Slow " + std::to_string(i), "", base + "/s" + std::to_string(i));
    }
    for (int i = 0; i < QuickPages; ++i) {
        monitor.AddTopic("Quick " + std::to_string(i), "", base + "/p" + std::to_string(i));
    }

    std::vector<int> checks(SlowPages + QuickPages);
    std::vector<double> first(SlowPages + QuickPages, -1);
    Clock::time_point start;
    QObject::connect(&monitor, &Monitor::TopicStateChanged, &monitor, [&](int index) {
        const auto i = static_cast<size_t>(index);
        if (i < checks.size()) {
            ++checks[i];
            if (first[i] < 0) {
                first[i] = SecondsSince(start);
            }
        }
    });
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    start = Clock::now();
    monitor.Run();
    QCoreApplication::exec();

    std::vector<int> quickChecks(checks.begin() + SlowPages, checks.end());
    std::vector<double> quickFirst(first.begin() + SlowPages, first.end());
    int slowChecks = 0;
    for (int i = 0; i < SlowPages; ++i) {
        slowChecks += checks[static_cast<size_t>(i)];
    }
    const double latestFirst = *std::max_element(quickFirst.begin(), quickFirst.end());
    const bool unchecked =
        std::find(quickFirst.begin(), quickFirst.end(), -1.0) != quickFirst.end();
    std::printf("%d s: quick topics' first check after %.1f s at the latest%s; checks per quick "
                "topic %d to %d; slow topics' checks %d; fetches in the slow lane %d\n",
                seconds, latestFirst, unchecked ? " (one never checked)" : "",
                *std::min_element(quickChecks.begin(), quickChecks.end()),
                *std::max_element(quickChecks.begin(), quickChecks.end()), slowChecks,
                monitor.Workers().LaneCount());

    auto began = Clock::now();
    monitor.DeleteTopic(0);
    const double deleteMs = 1000 * SecondsSince(began);
    // Fifteen seconds more, so that the other slow fetches are under way
    // again when the monitor stops.
    QTimer::singleShot(15000, &app, &QCoreApplication::quit);
    QCoreApplication::exec();
    const int running = monitor.Workers().LaneCount();
    began = Clock::now();
    monitor.Stop();
    const double stopMs = 1000 * SecondsSince(began);
    std::printf("delete of a slow topic %.1f ms (all slow fetches under way); stop %.1f ms "
                "(%d in the slow lane)\n",
                deleteMs, stopMs, running);
    return unchecked ? 2 : 0;
}
