// Topics with rules in a real run: a headless monitor with its real tick,
// workers and change test against pages on 127.0.0.1 that move as forum
// pages do, for a given number of seconds (default 660):
//   /counter   only counters and "posted N minutes ago" move, until a new
//              post comes at 600 s; its topic ignores numbers;
//   /thread    a post is deleted at 120 s and one is added at 420 s; its
//              topic alerts when text is added;
//   /one, /ten topics on intervals of their own (1 and 10 minutes);
//   /g0../g49  topics on the program's interval (1 minute).
// Prints when each rule topic turned new, the checks per minute of every
// group (from the server's own count, sent back at the end) and the
// program's CPU per check. The server runs in a child process, so the CPU
// figures are the program's alone.
//
//   rules_run [seconds]
#include "LoopbackListener.h"

#include "engine/Monitor.h"
#include "topics/TopicRules.h"

#include <QCoreApplication>
#include <QTimer>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

std::string Post(int number, const std::string& text) {
    return "<div class=post><b>member" + std::to_string(number) + "</b> wrote:<p>" + text +
           "</p></div>\n";
}

std::string Page(const std::string& path, double seconds, int request) {
    std::string body = "<html><body><h1>Thread " + path + "</h1>\n";
    if (path == "/counter") {
        body += "<div>Users online: " + std::to_string(40 + request % 17) +
                " Views: " + std::to_string(1000 + request * 3) + " Last post " +
                std::to_string(request % 60) + " minutes ago</div>\n";
        body += Post(1, "The float height was the cause after all.");
        if (seconds >= 600) {
            body += Post(2, "Same here, and the choke cable needed a new clip.");
        }
    } else if (path == "/thread") {
        body += Post(1, "Does anyone have the manual for this one?");
        if (seconds < 120) {
            body += Post(2, "Buy a new one, this is not worth fixing.");
        }
        body += Post(3, "I scanned mine, it is on the club site.");
        if (seconds >= 420) {
            body += Post(4, "Thanks, that page has the torque figures too.");
        }
    } else {
        body += Post(1, "Nothing moves on this page at all, it is always the same.");
    }
    return body + "</body></html>\n";
}

// One answer per connection; on SIGTERM writes "path count" lines to `out`.
std::map<std::string, int>* counts = nullptr;
int reportTo = -1;

[[noreturn]] void Serve(int listener, int out) {
    static std::map<std::string, int> served;
    counts = &served;
    reportTo = out;
    std::signal(SIGTERM, [](int) {
        std::string report;
        for (const auto& [path, count] : *counts) {
            report += path + " " + std::to_string(count) + "\n";
        }
        (void)!write(reportTo, report.data(), report.size());
        _exit(0);
    });
    const Clock::time_point start = Clock::now();
    for (;;) {
        const int link = accept(listener, nullptr, nullptr);
        if (link < 0) {
            continue;
        }
        std::string head;
        char buffer[2048];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const long got = recv(link, buffer, sizeof buffer, 0);
            if (got <= 0) {
                break;
            }
            head.append(buffer, static_cast<size_t>(got));
        }
        const size_t from = head.find(' ') + 1;
        const std::string path = head.substr(from, head.find(' ', from) - from);
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        sigprocmask(SIG_BLOCK, &term, nullptr);
        const int request = ++served[path];
        sigprocmask(SIG_UNBLOCK, &term, nullptr);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const std::string body = Page(path, seconds, request);
        const std::string answer =
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        (void)!send(link, answer.data(), answer.size(), MSG_NOSIGNAL);
        close(link);
    }
}

double CpuSeconds(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 720;
    uint16_t port = 0;
    int report[2];
    if (pipe(report) != 0) {
        std::perror("pipe");
        return 1;
    }
    const pid_t server = ForkLoopbackServer(port, [&](int listener) {
        close(report[0]);
        Serve(listener, report[1]);
    });
    if (server < 0) {
        return 1;
    }
    close(report[1]);

    QCoreApplication app(argc, argv);
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    Monitor monitor;
    monitor.Settings().CheckInterval = DefaultCheckInterval;
    std::vector<NewTopic> topics = {
        {"counter", "", base + "/counter", {.IgnoreNumbers = true, .IntervalMinutes = 1}},
        {"thread", "", base + "/thread", {.Alert = AlertWhen::TextAdded, .IntervalMinutes = 1}},
        {"one", "", base + "/one", {.IntervalMinutes = 1}},
        {"ten", "", base + "/ten", {.IntervalMinutes = 10}},
    };
    for (int i = 0; i < 50; ++i) {
        topics.push_back({"g" + std::to_string(i), "", base + "/g" + std::to_string(i), {}});
    }
    monitor.AddTopics(std::move(topics));

    const Clock::time_point start = Clock::now();
    std::map<int, double> turnedNew;
    QObject::connect(&monitor, &Monitor::TopicsTurnedNew, &monitor, [&](const QList<int>& list) {
        for (const int index : list) {
            if (!turnedNew.count(index)) {
                turnedNew[index] = std::chrono::duration<double>(Clock::now() - start).count();
            }
        }
    });
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    monitor.Stop();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    kill(server, SIGTERM);
    std::string text;
    char buffer[4096];
    for (long got; (got = read(report[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<size_t>(got));
    }
    waitpid(server, nullptr, 0);

    std::map<std::string, int> served;
    int total = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        const size_t blank = line.find(' ');
        served[line.substr(0, blank)] = std::atoi(line.c_str() + blank + 1);
        total += std::atoi(line.c_str() + blank + 1);
        at = end + 1;
    }
    const double minutes = seconds / 60.0;
    std::printf("run: %d s, %d checks, program CPU %.3f s, %.3f ms per check\n", seconds, total,
                CpuSeconds(usage), total > 0 ? CpuSeconds(usage) * 1000 / total : 0.0);
    for (const char* path : {"/counter", "/thread", "/one", "/ten"}) {
        std::printf("%-9s %4d checks, %.2f per minute\n", path, served[path],
                    served[path] / minutes);
    }
    int least = 1 << 30;
    int most = 0;
    for (int i = 0; i < 50; ++i) {
        const int n = served["/g" + std::to_string(i)];
        least = std::min(least, n);
        most = std::max(most, n);
    }
    std::printf("/g0..g49 %d to %d checks each, %.2f to %.2f per minute\n", least, most,
                least / minutes, most / minutes);
    for (const auto& [index, at] : turnedNew) {
        std::printf("topic %s turned new at %.1f s\n", monitor.Topics()[size_t(index)].Name.c_str(),
                    at);
    }
    const char* states[] = {"read", "new", "?", "failed"};
    for (int i = 0; i < 4; ++i) {
        std::printf("topic %s ends %s\n", monitor.Topics()[size_t(i)].Name.c_str(),
                    states[monitor.Topics()[size_t(i)].State & 3]);
    }
    return 0;
}
