// The monitor without a window against a local server: 200 pages of about
// 7 KB, interval 0, the real 500 ms tick, until every page was checked five
// times. Meant to be measured as a whole process:
//
//     /usr/bin/time -v build/<dir>/bin/headless_run [period-ms]
//
// The server runs in a child process that is never waited for, so its CPU
// time and memory stay out of the figures; the program also prints its own
// (getrusage) figures per check.
//
// This file has its own main(); the benchmark library's main is not pulled
// in from its static archive.
#include "monitor/CheckScheduler.h"
#include "monitor/HeadlessTicker.h"

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int PageCount = 200;
constexpr int ChecksPerPage = 5;

std::string Page(int number) {
    std::string page =
        "<html><head><title>Thread " + std::to_string(number) + "</title></head><body>\r\n";
    int post = 0;
    while (page.size() < 7000) {
        ++post;
        page += "<div class=\"post\" id=\"p" + std::to_string(post) + "\"><b>member_" +
                std::to_string((number * 31 + post) % 97) +
                "</b> wrote:<br>\r\n<p>Checked the float height again today, it idles fine "
                "now &mdash; thanks for the tip about the choke cable.</p></div>\r\n";
    }
    return page + "</body></html>\r\n";
}

// A plain one-answer-per-connection server: reads the request head, answers
// with the page its path names, closes.
[[noreturn]] void Serve(int listener) {
    std::vector<std::string> answers;
    for (int i = 0; i < PageCount; ++i) {
        const std::string body = Page(i);
        answers.push_back("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    }
    for (;;) {
        const int client = accept(listener, nullptr, nullptr);
        if (client < 0) {
            continue;
        }
        std::string head;
        char buffer[2048];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) {
                break;
            }
            head.append(buffer, static_cast<size_t>(got));
        }
        const size_t slash = head.find("/p");
        const int number = slash == std::string::npos ? -1 : std::atoi(head.c_str() + slash + 2);
        const std::string answer = number >= 0 && number < PageCount
                                       ? answers[static_cast<size_t>(number)]
                                       : "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        size_t sent = 0;
        while (sent < answer.size()) {
            const ssize_t n =
                send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                break;
            }
            sent += static_cast<size_t>(n);
        }
        close(client);
    }
}

double CpuSeconds(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    const int periodMs = argc > 1 ? std::atoi(argv[1]) : 500;

    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener, 64) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        std::perror("listen");
        return 1;
    }
    const pid_t server = fork();
    if (server < 0) {
        std::perror("fork");
        return 1;
    }
    if (server == 0) {
        Serve(listener);
    }
    close(listener);

    const std::string base = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/p";
    TopicArray topics;
    for (int i = 0; i < PageCount; ++i) {
        AddTopic(topics, "Thread " + std::to_string(i), "", base + std::to_string(i));
    }

    WorkerSlots workers;
    HeadlessTicker ticker{std::chrono::milliseconds(periodMs)};
    std::vector<int> checks(PageCount);
    int checked = 0;
    int failed = 0;
    int complete = 0;
    SchedulerHooks hooks;
    hooks.CheckInterval = [] { return 0; };
    // Every harvest sets the topic's state exactly once: count them there.
    hooks.ShowTopicState = [&](int index, uint8_t state, bool keepNew) {
        ++checked;
        failed += state == tsFailed ? 1 : 0;
        if (++checks[static_cast<size_t>(index)] == ChecksPerPage && ++complete == PageCount) {
            ticker.Stop();
        }
        return ApplyTopicState(topics, index, state, keepNew);
    };
    CheckScheduler scheduler(topics, workers, hooks);

    const auto start = std::chrono::steady_clock::now();
    const int64_t ticks = ticker.Run([&] { scheduler.Timer1Timer(); });
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    workers.FreeWorkers();
    kill(server, SIGTERM); // not waited for: its usage must not count as ours

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("pages %d, checks %d (failed: %d), "
                "ticks %lld, wall %.1f s\n",
                PageCount, checked, failed, static_cast<long long>(ticks), wall);
    std::printf("cpu %.3f s in all, %.3f ms per check; peak rss %ld KB\n", CpuSeconds(usage),
                1000.0 * CpuSeconds(usage) / checked, usage.ru_maxrss);
    return failed == 0 ? 0 : 2;
}
