// The resident memory of a desktop program as a system monitor shows it,
// split by what the pages belong to. Run it inside the private desktop:
//
//     scripts/desktop-session build/<dir>/bin/resident_run [--checks N] [--idle] [--trace]
//                                                          [--beside FLOOR] [--under CMD] PROGRAM
//     scripts/desktop-session build/<dir>/bin/resident_run --bare [--seconds S] PROGRAM
//
// The first form copies PROGRAM (the real one) into a folder of its own with
// 200 topics whose pages (about 7 KB each) a loopback server answers,
// interval 0 and every topic due at start, and waits until the server
// answered N requests per topic (3 by default). The second form just starts
// PROGRAM (the floor program, say) and waits S seconds (5 by default).
// Either way it then prints VmHWM, VmRSS, the threads by name, the totals
// of Rss, Pss and private pages (USS), and those of every mapping from
// /proc/PID/smaps summed per file and for the anonymous kinds, then ends
// the program and its server.
//
// --idle gives the topics the texts of their pages, as after a check, and
// an interval of half an hour instead of 0; the first six are due at start,
// the rest in an hour. The figures are taken 35 s after those six checks,
// while the program idles with 200 topics (by then the threads Qt starts
// for its painting have ended too: they end after 30 s without work).
// --beside FLOOR starts FLOOR first and prints its figures at the same
// moment: Pss and USS depend on who else maps the same libraries, so the
// two are only comparable measured side by side. The pointer is moved to the screen's corner
// first (by xdotool), where no window of the program opens.
// --under CMD runs PROGRAM under a shell command such as "heaptrack -o
// /tmp/trace", to see where its heap goes; the figures are then of CMD.
//
// This file has its own main(); the benchmark library's main is not pulled
// in from its static archive.
#include "LoopbackListener.h"
#include "ThreadPages.h"
#include "monitor/PageText.h"
#include "topics/TopicFile.h"
#include "topics/TopicTable.h"

#include <csignal>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int PageCount = 200;
// With --idle, the topics checked at start (one tick's worth of fetches).
constexpr int IdleDueAtStart = 6;

// One answer per connection; counts the answers in `served`, which the
// parent shares.
[[noreturn]] void Serve(int listener, std::atomic<long>* served) {
    const std::vector<std::string> answers = ThreadPageAnswers(PageCount);
    for (;;) {
        const int link = accept(listener, nullptr, nullptr);
        if (link < 0)
            continue;
        std::string head;
        char buffer[2048];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const long got = recv(link, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            head.append(buffer, static_cast<size_t>(got));
        }
        const std::string answer = AnswerFor(head, answers);
        size_t sent = 0;
        while (sent < answer.size()) {
            const long n = send(link, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
        close(link);
        served->fetch_add(1);
    }
}

std::string StatusLine(pid_t pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(name + ":", 0) == 0)
            return line;
    }
    return name + ": ?";
}

// Rss, Pss and private (USS) kilobytes per owner of the pages: a file's
// base name, or the kind of anonymous memory ("[heap]", "[stack]", "[anon]"
// for the rest: thread stacks, malloc arenas, Qt's and the libraries' own
// mappings).
void PrintSmaps(pid_t pid, bool byOwner) {
    struct Sizes {
        long Rss = 0;
        long Pss = 0;
        long Private = 0;
    };
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::map<std::string, Sizes> kb;
    std::string line;
    std::string owner;
    Sizes total;
    long anonymous = 0;
    while (std::getline(smaps, line)) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        long value = 0;
        if (first.find('-') != std::string::npos && first.back() != ':') {
            std::string perms, offset, device, inode, path;
            words >> perms >> offset >> device >> inode;
            std::getline(words, path);
            path.erase(0, path.find_first_not_of(' '));
            if (path.empty())
                owner = "[anon]";
            else if (path[0] == '[')
                owner = path;
            else
                owner = std::filesystem::path(path).filename().string();
        } else if (first == "Rss:" && words >> value) {
            kb[owner].Rss += value;
            total.Rss += value;
        } else if (first == "Pss:" && words >> value) {
            kb[owner].Pss += value;
            total.Pss += value;
        } else if ((first == "Private_Clean:" || first == "Private_Dirty:") && words >> value) {
            kb[owner].Private += value;
            total.Private += value;
        } else if (first == "Anonymous:" && words >> value) {
            anonymous += value;
        }
    }
    std::vector<std::pair<Sizes, std::string>> rows;
    for (const auto& [name, sizes] : kb)
        rows.emplace_back(sizes, name);
    std::sort(rows.begin(), rows.end(),
              [](const auto& a, const auto& b) { return a.first.Rss > b.first.Rss; });
    std::printf("RSS %ld kB  PSS %ld kB  USS %ld kB  anonymous %ld kB  file-backed %ld kB\n",
                total.Rss, total.Pss, total.Private, anonymous, total.Rss - anonymous);
    if (!byOwner)
        return;
    std::printf("%8s %8s %8s  owner (kB)\n", "Rss", "Pss", "Private");
    for (const auto& [sizes, name] : rows) {
        if (sizes.Rss > 0)
            std::printf("%8ld %8ld %8ld  %s\n", sizes.Rss, sizes.Pss, sizes.Private, name.c_str());
    }
}

// The threads by name, "name xN" for several of one name.
void PrintThreads(pid_t pid) {
    std::map<std::string, int> names;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        ++names[name];
    }
    std::printf("threads:");
    for (const auto& [name, count] : names) {
        if (count > 1)
            std::printf(" %s x%d", name.c_str(), count);
        else
            std::printf(" %s", name.c_str());
    }
    std::printf("\n");
}

void PrintFigures(pid_t pid, bool byOwner) {
    std::printf("%s\n%s\n%s\n", StatusLine(pid, "VmHWM").c_str(), StatusLine(pid, "VmRSS").c_str(),
                StatusLine(pid, "Threads").c_str());
    PrintThreads(pid);
    PrintSmaps(pid, byOwner);
}

// With `under` (a shell command such as "heaptrack -o /tmp/trace"), the
// program runs under that command; the figures are then the command's.
pid_t Start(const std::filesystem::path& program, const char* under = nullptr) {
    const pid_t child = fork();
    if (child == 0) {
        if (under != nullptr) {
            const std::string line = std::string("exec ") + under + " \"$0\"";
            execl("/bin/sh", "sh", "-c", line.c_str(), program.c_str(), static_cast<char*>(nullptr));
        }
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        std::perror("exec");
        _exit(127);
    }
    return child;
}

void Stop(pid_t pid) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

} // namespace

int main(int argc, char** argv) {
    bool bare = false;
    bool trace = false;
    bool idle = false;
    std::filesystem::path beside;
    int checks = 3;
    int seconds = 5;
    const char* under = nullptr;
    int argument = 1;
    for (; argument < argc && argv[argument][0] == '-'; ++argument) {
        if (std::strcmp(argv[argument], "--bare") == 0)
            bare = true;
        else if (std::strcmp(argv[argument], "--trace") == 0)
            trace = true;
        else if (std::strcmp(argv[argument], "--idle") == 0)
            idle = true;
        else if (std::strcmp(argv[argument], "--beside") == 0 && argument + 1 < argc)
            beside = std::filesystem::absolute(argv[++argument]);
        else if (std::strcmp(argv[argument], "--checks") == 0 && argument + 1 < argc)
            checks = std::atoi(argv[++argument]);
        else if (std::strcmp(argv[argument], "--under") == 0 && argument + 1 < argc)
            under = argv[++argument];
        else if (std::strcmp(argv[argument], "--seconds") == 0 && argument + 1 < argc)
            seconds = std::atoi(argv[++argument]);
        else
            break;
    }
    if (argument + 1 != argc) {
        std::fprintf(stderr,
                     "usage: %s [--checks N] [--idle] [--trace] [--beside FLOOR] [--under CMD] PROGRAM\n"
                     "       %s --bare [--seconds S] PROGRAM\n",
                     argv[0], argv[0]);
        return 2;
    }
    const std::filesystem::path given = std::filesystem::absolute(argv[argument]);

    char pattern[] = "/tmp/resident_run.XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path dir = pattern;
    std::filesystem::path program = given;
    pid_t server = -1;
    auto* served = static_cast<std::atomic<long>*>(mmap(nullptr, sizeof(std::atomic<long>),
                                                        PROT_READ | PROT_WRITE,
                                                        MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (served == MAP_FAILED) {
        std::perror("mmap");
        return 1;
    }
    new (served) std::atomic<long>(0);

    if (!bare) {
        uint16_t port = 0;
        server = ForkLoopbackServer(port, [&](int listener) { Serve(listener, served); });
        if (server < 0)
            return 1;

        // The data file lives beside the executable: a copy of its own.
        std::filesystem::create_directories(dir / "app");
        program = dir / "app" / given.filename();
        std::filesystem::copy_file(given, program);
        const std::filesystem::path module = given.parent_path() / "postwarden-sound.so";
        if (std::filesystem::exists(module))
            std::filesystem::copy_file(module, dir / "app" / module.filename());
        TopicArray topics;
        for (int i = 0; i < PageCount; ++i) {
            const std::string url = "127.0.0.1:" + std::to_string(port) + "/p" + std::to_string(i);
            if (idle) {
                std::string text = ThreadPage(i);
                StripTags(text);
                const auto length = static_cast<int32_t>(text.size());
                AddLoadedTopic(topics, {.Name = "Thread " + std::to_string(i),
                                        .Url = url,
                                        .Flag = 1,
                                        .LastLength = length,
                                        .Countdown = i < IdleDueAtStart ? 0 : 7200,
                                        .LastText = std::move(text)});
            } else {
                AddTopic(topics, "Thread " + std::to_string(i), "", url);
            }
        }
        SaveTopics(topics, dir / "app" / "postwarden.dat");
        std::filesystem::create_directories(dir / "config" / "Postwarden");
        std::ofstream(dir / "config" / "Postwarden" / "Postwarden.conf")
            << "[General]\nallurlcheck=" << (idle ? "false" : "true")
            << "\ninterval=" << (idle ? 3600 : 0) << "\nFlashCheck=true\nPlayCheck=false\n";
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        std::filesystem::create_directories(dir / "runtime");
        std::filesystem::permissions(dir / "runtime", std::filesystem::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
    }

    // The pointer away from where windows open: a button under it would
    // play its sound and so load what only sounds need.
    if (std::system("xdotool mousemove 799 599 >/dev/null 2>&1") != 0)
        std::fprintf(stderr, "could not move the pointer away (xdotool)\n");

    const pid_t floor = beside.empty() ? -1 : Start(beside);
    const pid_t child = Start(program, under);
    const auto start = std::chrono::steady_clock::now();
    if (bare) {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
    } else {
        const long wanted = idle ? IdleDueAtStart : long(PageCount) * checks;
        int quarter = 0;
        while (served->load() < wanted && waitpid(child, nullptr, WNOHANG) == 0 &&
               std::chrono::steady_clock::now() - start < std::chrono::minutes(5)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            // With --trace, where the peak came: the figures every 2 s.
            if (trace && ++quarter % 8 == 0)
                std::fprintf(stderr, "%3d s  %ld served  %s  %s\n", quarter / 4, served->load(),
                             StatusLine(child, "VmRSS").c_str(),
                             StatusLine(child, "VmHWM").c_str());
        }
        std::printf(
            "%ld pages served in %.1f s\n", served->load(),
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (idle)
            std::this_thread::sleep_for(std::chrono::seconds(35));
    }
    if (floor > 0) {
        std::printf("-- %s, beside\n", beside.filename().c_str());
        PrintFigures(floor, true);
        std::printf("-- %s\n", program.filename().c_str());
    }
    PrintFigures(child, true);
    std::fflush(stdout);

    Stop(child);
    if (floor > 0)
        Stop(floor);
    if (server > 0) {
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
