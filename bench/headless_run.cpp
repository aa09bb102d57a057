// The monitor without a window against a local server: 200 pages of about
// 7 KB, interval 0, the real 500 ms tick, until every page was checked five
// times. It is the program's own monitor with its own timer, in an event
// loop without a window. Meant to be measured as a whole process:
//
//     /usr/bin/time -v build/<dir>/bin/headless_run [period-ms] [http|https] [pages] [checks]
//
// The last two shorten a run under a profiler (valgrind --tool=callgrind);
// the defaults, 200 pages and five checks each, are the setting to report.
//
// In the https mode the server speaks TLS with a certificate from a
// throw-away authority made at run time (by the openssl command), which the
// monitor trusts through SSL_CERT_FILE; the machine's store is not touched.
//
// The server runs in a child process that is never waited for, so its CPU
// time and memory stay out of the figures; the program also prints its own
// (getrusage) figures per check.
//
// After the monitor's run, the same process measures the floor against the
// same server: a plain libcurl loop at the monitor's own pace (woken once
// per period, it runs three fetches at once on one multi handle, each on a
// fresh connection, as the six slots do at interval 0), and prints the ratio
// of the monitor's steady-state CPU per check to it.
//
// This file has its own main(); the benchmark library's main is not pulled
// in from its static archive.
#include "LoopbackListener.h"
#include "ThreadPages.h"
#include "engine/Monitor.h"

#include <QCoreApplication>
#include <QTimer>

#include <curl/curl.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

int PageCount = 200;
int ChecksPerPage = 5;

// One connection of the server, plain or TLS.
struct Link {
    int Socket = -1;
    SSL* Tls = nullptr;

    long Read(char* buffer, size_t size) {
        return Tls ? SSL_read(Tls, buffer, static_cast<int>(size)) : recv(Socket, buffer, size, 0);
    }
    long Write(const char* data, size_t size) {
        return Tls ? SSL_write(Tls, data, static_cast<int>(size))
                   : send(Socket, data, size, MSG_NOSIGNAL);
    }
};

// A one-answer-per-connection server: reads the request head, answers with
// the page its path names, closes. With `tls`, each connection is a TLS one.
[[noreturn]] void Serve(int listener, SSL_CTX* tls) {
    const std::vector<std::string> answers = ThreadPageAnswers(PageCount);
    for (;;) {
        Link link;
        link.Socket = accept(listener, nullptr, nullptr);
        if (link.Socket < 0) {
            continue;
        }
        if (tls) {
            link.Tls = SSL_new(tls);
            SSL_set_fd(link.Tls, link.Socket);
            if (SSL_accept(link.Tls) != 1) {
                SSL_free(link.Tls);
                close(link.Socket);
                ERR_clear_error();
                continue;
            }
        }
        std::string head;
        char buffer[2048];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const long got = link.Read(buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            head.append(buffer, static_cast<size_t>(got));
        }
        const std::string answer = AnswerFor(head, answers);
        size_t sent = 0;
        while (sent < answer.size()) {
            const long n = link.Write(answer.data() + sent, answer.size() - sent);
            if (n <= 0) {
                break;
            }
            sent += static_cast<size_t>(n);
        }
        if (link.Tls) {
            SSL_shutdown(link.Tls);
            SSL_free(link.Tls);
        }
        close(link.Socket);
    }
}

// Makes a throw-away authority and a certificate for 127.0.0.1 in `dir`;
// false when the openssl command fails.
bool MakeCertificates(const std::filesystem::path& dir) {
    const std::string d = "'" + dir.string() + "/";
    const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    const std::string quiet = " >/dev/null 2>&1";
    std::FILE* ext = std::fopen((dir / "server.ext").c_str(), "w");
    if (!ext) {
        return false;
    }
    std::fputs("subjectAltName=IP:127.0.0.1\n", ext);
    std::fclose(ext);
    return std::system(("openssl req -x509" + key + " -days 2 -subj '/CN=Throw-away authority'" +
                        " -addext basicConstraints=critical,CA:TRUE" + " -keyout " + d +
                        "ca.key' -out " + d + "ca.pem'" + quiet)
                           .c_str()) == 0 &&
           std::system(("openssl req" + key + " -subj /CN=127.0.0.1 -keyout " + d +
                        "server.key' -out " + d + "server.csr'" + quiet)
                           .c_str()) == 0 &&
           std::system(("openssl x509 -req -days 2 -in " + d + "server.csr' -CA " + d +
                        "ca.pem' -CAkey " + d + "ca.key' -CAcreateserial -extfile " + d +
                        "server.ext' -out " + d + "server.pem'" + quiet)
                           .c_str()) == 0;
}

// CPU time of the calling thread, which runs the tick, in seconds.
double TickThreadSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

double CpuSeconds(const rusage& usage) {
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

size_t Discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

// The plain loop: `fetches` GETs of the pages in turn, `perWake` at once on
// one multi handle, one wake-up every `periodMs`. CPU seconds of the calling
// thread per fetch, or -1 when a fetch failed.
double FloorPerFetch(const std::string& base, int fetches, int perWake, int periodMs) {
    CURLM* multi = curl_multi_init();
    std::vector<CURL*> easies;
    for (int i = 0; i < perWake; ++i) {
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Discard);
        // The https run's throw-away authority (the library itself does not
        // read the variable).
        if (const char* authority = std::getenv("SSL_CERT_FILE")) {
            curl_easy_setopt(easy, CURLOPT_CAINFO, authority);
        }
        easies.push_back(easy);
    }
    int done = 0;
    bool failed = false;
    const double before = TickThreadSeconds();
    auto wake = std::chrono::steady_clock::now();
    while (done < fetches) {
        wake += std::chrono::milliseconds(periodMs);
        std::this_thread::sleep_until(wake);
        int started = 0;
        for (CURL* easy : easies) {
            if (done + started >= fetches) {
                break;
            }
            const std::string url = base + std::to_string((done + started) % PageCount);
            curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
            curl_multi_add_handle(multi, easy);
            ++started;
        }
        int running = started;
        while (running > 0) {
            curl_multi_perform(multi, &running);
            if (running > 0) {
                curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
            }
        }
        int left = 0;
        while (const CURLMsg* message = curl_multi_info_read(multi, &left)) {
            failed = failed || message->data.result != CURLE_OK;
        }
        for (int i = 0; i < started; ++i) {
            curl_multi_remove_handle(multi, easies[static_cast<size_t>(i)]);
        }
        done += started;
    }
    const double cpu = TickThreadSeconds() - before;
    for (CURL* easy : easies) {
        curl_easy_cleanup(easy);
    }
    curl_multi_cleanup(multi);
    return failed ? -1 : cpu / fetches;
}

} // namespace

int main(int argc, char** argv) {
    const int periodMs = argc > 1 ? std::atoi(argv[1]) : 500;
    const bool https = argc > 2 && std::strcmp(argv[2], "https") == 0;
    if (argc > 3) {
        PageCount = std::max(1, std::atoi(argv[3]));
    }
    if (argc > 4) {
        ChecksPerPage = std::max(2, std::atoi(argv[4]));
    }

    std::filesystem::path certificates;
    SSL_CTX* tls = nullptr;
    if (https) {
        char pattern[] = "/tmp/headless_run.XXXXXX";
        if (!mkdtemp(pattern)) {
            std::perror("mkdtemp");
            return 1;
        }
        certificates = pattern;
        tls = SSL_CTX_new(TLS_server_method());
        if (!MakeCertificates(certificates) || !tls ||
            SSL_CTX_use_certificate_file(tls, (certificates / "server.pem").c_str(),
                                         SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_use_PrivateKey_file(tls, (certificates / "server.key").c_str(),
                                        SSL_FILETYPE_PEM) != 1) {
            std::fprintf(stderr, "could not make the certificates\n");
            std::filesystem::remove_all(certificates);
            return 1;
        }
        setenv("SSL_CERT_FILE", (certificates / "ca.pem").c_str(), 1);
    }

    uint16_t port = 0;
    const pid_t server = ForkLoopbackServer(port, [&](int listener) { Serve(listener, tls); });
    if (server < 0) {
        return 1;
    }
    if (tls) {
        SSL_CTX_free(tls);
    }

    const std::string base =
        std::string(https ? "https" : "http") + "://127.0.0.1:" + std::to_string(port) + "/p";
    // Made after the server's fork: the child never runs Qt.
    QCoreApplication app(argc, argv);
    Monitor monitor;
    monitor.Pause();
    auto* timer1 = monitor.findChild<QTimer*>(QStringLiteral("Timer1"));
    timer1->setInterval(periodMs);
    monitor.Settings().CheckInterval = 0;
    for (int i = 0; i < PageCount; ++i) {
        monitor.AddTopic("Thread " + std::to_string(i), "", base + std::to_string(i));
    }

    std::vector<int> checks(PageCount);
    int checked = 0;
    int64_t ticks = 0;
    // The steady state: from the end of the first round of checks on, so
    // that start-up (loading libraries, the first trust store) stays out.
    rusage warm{};
    double warmTick = 0;
    int warmChecks = 0;
    int failed = 0;
    int complete = 0;
    QObject::connect(timer1, &QTimer::timeout, &monitor, [&] { ++ticks; });
    // Every harvest shows the topic's state exactly once: count them there.
    QObject::connect(&monitor, &Monitor::TopicStateChanged, &monitor, [&](int index) {
        ++checked;
        if (checked == PageCount) {
            getrusage(RUSAGE_SELF, &warm);
            warmTick = TickThreadSeconds();
            warmChecks = checked;
        }
        failed += monitor.Topics()[static_cast<size_t>(index)].State == tsFailed ? 1 : 0;
        if (++checks[static_cast<size_t>(index)] == ChecksPerPage && ++complete == PageCount) {
            monitor.Pause();
            QCoreApplication::quit();
        }
    });

    const auto start = std::chrono::steady_clock::now();
    monitor.Run();
    QCoreApplication::exec();
    const double tickSeconds = TickThreadSeconds() - warmTick;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    monitor.Stop();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);

    // The floor, with as many fetches as the steady state had (at most 600).
    const int floorFetches = std::clamp(static_cast<int>(checked - warmChecks), 30, 600);
    const double floor = FloorPerFetch(base, floorFetches, 3, periodMs);
    kill(server, SIGTERM); // not waited for: its usage must not count as ours
    if (!certificates.empty()) {
        std::filesystem::remove_all(certificates);
    }

    std::printf("%s: pages %d, checks %d (failed: %d), "
                "ticks %lld, wall %.1f s\n",
                https ? "https" : "http", PageCount, checked, failed, static_cast<long long>(ticks),
                wall);
    const double steadyChecks = checked - warmChecks;
    std::printf("cpu %.3f s in all, %.3f ms per check; steady state %.3f ms per check "
                "(user %.3f, system %.3f; the tick's thread %.3f); peak rss %ld KB\n",
                CpuSeconds(usage), 1000.0 * CpuSeconds(usage) / checked,
                1000.0 * (CpuSeconds(usage) - CpuSeconds(warm)) / steadyChecks,
                1000.0 * (Seconds(usage.ru_utime) - Seconds(warm.ru_utime)) / steadyChecks,
                1000.0 * (Seconds(usage.ru_stime) - Seconds(warm.ru_stime)) / steadyChecks,
                1000.0 * tickSeconds / steadyChecks, usage.ru_maxrss);
    const double steady = (CpuSeconds(usage) - CpuSeconds(warm)) / steadyChecks;
    if (floor > 0) {
        std::printf("floor: plain libcurl loop, 3 fetches a wake-up, %d fetches: %.3f ms per "
                    "fetch; the monitor's steady state is %.2f times the floor\n",
                    floorFetches, 1000.0 * floor, steady / floor);
    } else {
        std::printf("floor: a fetch of the plain loop failed\n");
    }
    return failed == 0 && floor > 0 ? 0 : 2;
}
