// The monitor without a window against servers that never finish: ten
// ordinary pages beside either six endless streams ("endless"), one page
// that trickles a byte a second for ever ("trickle") or six pages that
// trickle a byte every two seconds for ever ("trickles"), interval 0, the
// real 500 ms tick, for a given number of seconds. Meant to be measured as a
// whole process:
//
//     /usr/bin/time -v build/<dir>/bin/hostile_run endless|trickle|trickles [seconds]
//
// It prints the checks of the ordinary pages per minute, the longest an
// ordinary page went unchecked (from the start of the run to its first
// check, and between two checks), how the hostile ones ended, how long
// freeing the workers took with the hostile fetches still under way, and
// the peak resident memory (getrusage). The server runs in a child process
// that is never waited for, so its figures stay out.
//
// This file has its own main(); the benchmark library's main is not pulled
// in from its static archive.
#include "LoopbackListener.h"
#include "engine/Monitor.h"

#include <QCoreApplication>
#include <QTimer>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int PageCount = 10;

bool SendAll(int client, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

void Answer(int client) {
    std::string head;
    char buffer[2048];
    while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) {
            close(client);
            return;
        }
        head.append(buffer, static_cast<size_t>(got));
    }
    const std::string open = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                             "Connection: close\r\n\r\n";
    if (head.find("GET /endless") == 0) {
        const std::string block(64 * 1024, 'e');
        if (SendAll(client, open)) {
            while (SendAll(client, block)) {
            }
        }
    } else if (head.find("GET /trickle") == 0 || head.find("GET /slow") == 0) {
        const auto pause =
            head.find("GET /slow") == 0 ? std::chrono::seconds(2) : std::chrono::seconds(1);
        if (SendAll(client, open)) {
            while (SendAll(client, "t")) {
                std::this_thread::sleep_for(pause);
            }
        }
    } else {
        std::string body = "<html><body>";
        while (body.size() < 7000) {
            body += "<p>An ordinary post on an ordinary page of a forum thread.</p>\r\n";
        }
        body += "</body></html>";
        SendAll(client, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                            "\r\nConnection: close\r\n\r\n" + body);
    }
    close(client);
}

[[noreturn]] void Serve(int listener) {
    for (;;) {
        const int client = accept(listener, nullptr, nullptr);
        if (client >= 0) {
            std::thread(Answer, client).detach();
        }
    }
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char** argv) {
    const bool endless = argc > 1 && std::strcmp(argv[1], "endless") == 0;
    const bool trickle = argc > 1 && std::strcmp(argv[1], "trickle") == 0;
    const bool trickles = argc > 1 && std::strcmp(argv[1], "trickles") == 0;
    if (!endless && !trickle && !trickles) {
        std::fprintf(stderr, "usage: hostile_run endless|trickle|trickles [seconds]\n");
        return 1;
    }
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;

    uint16_t port = 0;
    const pid_t server = ForkLoopbackServer(port, [](int listener) { Serve(listener); });
    if (server < 0) {
        return 1;
    }

    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    // Made after the server's fork: the child never runs Qt.
    QCoreApplication app(argc, argv);
    Monitor monitor;
    monitor.Pause();
    monitor.Settings().CheckInterval = 0;
    const int hostile = endless || trickles ? 6 : 1;
    const char* hostilePath = endless ? "/endless" : trickles ? "/slow" : "/trickle";
    for (int i = 0; i < hostile; ++i) {
        monitor.AddTopic("hostile", "", base + hostilePath);
    }
    for (int i = 0; i < PageCount; ++i) {
        monitor.AddTopic("page", "", base + "/p" + std::to_string(i));
    }

    int ordinary = 0;
    // Per ordinary page, the time of its last check; the longest wait for a
    // check, counted from the start of the run.
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::chrono::steady_clock::time_point> lastCheck(PageCount, start);
    double longestWait = 0;
    int hostileChecks = 0;
    int hostileFailed = 0;
    QObject::connect(&monitor, &Monitor::TopicStateChanged, &monitor, [&](int index) {
        if (index < hostile) {
            ++hostileChecks;
            hostileFailed += monitor.Topics()[static_cast<size_t>(index)].State == tsFailed ? 1 : 0;
        } else {
            ++ordinary;
            const auto now = std::chrono::steady_clock::now();
            auto& last = lastCheck[static_cast<size_t>(index - hostile)];
            longestWait = std::max(longestWait, Seconds(now - last));
            last = now;
        }
    });
    int64_t ticks = 0;
    QObject::connect(monitor.findChild<QTimer*>(QStringLiteral("Timer1")), &QTimer::timeout,
                     &monitor, [&] {
                         if (++ticks == int64_t{seconds} * 2) {
                             monitor.Pause();
                             QCoreApplication::quit();
                         }
                     });

    monitor.Run();
    QCoreApplication::exec();
    const auto end = std::chrono::steady_clock::now();
    const double wall = Seconds(end - start);
    for (const auto& last : lastCheck) {
        longestWait = std::max(longestWait, Seconds(end - last));
    }

    const auto freeing = std::chrono::steady_clock::now();
    monitor.Stop();
    const double freeSeconds = Seconds(std::chrono::steady_clock::now() - freeing);
    kill(server, SIGKILL); // not waited for: its usage must not count as ours

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%s: %.0f s, ordinary checks %d (%.1f per page per minute), "
                "hostile harvests %d (failed %d)\n",
                argv[1], wall, ordinary, 60.0 * ordinary / PageCount / wall, hostileChecks,
                hostileFailed);
    std::printf("longest wait of an ordinary page for a check: %.1f s\n", longestWait);
    std::printf("freeing the workers took %.3f s; peak rss %ld KB\n", freeSeconds, usage.ru_maxrss);
    return 0;
}
