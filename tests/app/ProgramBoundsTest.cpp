// Whatever the pages do, the program stays within its memory ceiling and its
// data file within its bound: pages just under the per-page bound and
// endless streams, under a memory limit of 256 MiB (a memory cgroup of the
// test's own; where none can be made, a limit on the address space).
#include "ProgramUnderTest.h"
#include "platform/HttpClient.h"
#include "support/TestHttpServer.h"
#include "topics/TopicFile.h"

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <signal.h>
#include <unistd.h>

namespace {

constexpr uint64_t MemoryLimit = uint64_t{256} << 20;
// What the program promises, whatever the pages do.
constexpr uint64_t ResidentCeiling = 300'000'000;
constexpr uint64_t DataFileCeiling = 150'000'000;

// A memory cgroup (version 1 or 2) of its own with a limit, removed again
// at the end. Not usable where this process may not make one.
class MemoryCgroup {
public:
    explicit MemoryCgroup(uint64_t limit) {
        const std::string name = "postwarden-test-" + std::to_string(::getpid());
        for (const auto& [root, limitFile] :
             {std::pair<std::string, std::string>{"/sys/fs/cgroup/memory", "memory.limit_in_bytes"},
              {"/sys/fs/cgroup", "memory.max"}}) {
            std::error_code ec;
            const std::filesystem::path dir = std::filesystem::path(root) / name;
            if (!std::filesystem::exists(std::filesystem::path(root) / "cgroup.procs", ec) ||
                !std::filesystem::create_directory(dir, ec)) {
                continue;
            }
            std::ofstream out(dir / limitFile);
            out << limit;
            out.close();
            if (out && std::filesystem::exists(dir / limitFile)) {
                folder = dir;
                return;
            }
            std::filesystem::remove(dir, ec);
        }
    }
    ~MemoryCgroup() {
        if (!folder.empty()) {
            // Empty once the program ended; a directory removal then works.
            for (int i = 0; i < 50 && ::rmdir(folder.c_str()) != 0; ++i) {
                QThread::msleep(100);
            }
        }
    }
    bool Usable() const { return !folder.empty(); }
    std::filesystem::path Procs() const { return folder / "cgroup.procs"; }

private:
    std::filesystem::path folder;
};

// A number from a "Name:   value kB" line of /proc/<pid>/status, in bytes.
uint64_t StatusBytes(qint64 pid, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(name + ":", 0) == 0) {
            std::istringstream fields(line.substr(name.size() + 1));
            uint64_t kb = 0;
            fields >> kb;
            return kb * 1024;
        }
    }
    return 0;
}

// A page of plain text (nothing for StripTags to take away) of `size`
// bytes, different for each `seed`.
std::string PlainPage(size_t size, char seed) {
    std::string page(size, seed);
    for (size_t i = 0; i < size; i += 64) {
        page[i] = ' ';
    }
    return page;
}

} // namespace

TEST(ProgramBounds, LargePagesAndEndlessStreamsStayUnderTheCeiling) {
    ProgramUnderTest program;
    MemoryCgroup cgroup(MemoryLimit);
    // Starts the program inside the limit before it allocates anything.
    const auto wrapper = program.TempFolder() / "limited";
    {
        std::ofstream script(wrapper);
        script << "#!/bin/sh\n";
        if (cgroup.Usable()) {
            script << "echo $$ > '" << cgroup.Procs().string() << "' || exit 97\n";
        } else {
            // The address space counts reserved memory too (thread stacks,
            // the allocator's arenas), so it needs far more room than the
            // resident ceiling; it still ends a program without bounds.
            script << "ulimit -v " << (uint64_t{1} << 20) << " || exit 97\n";
        }
        script << "exec '" << (program.Folder() / "postwarden").string() << "' \"$@\"\n";
    }
    std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
    program.UseExecutable(wrapper);

    TestHttpServer server;
    constexpr int LargeCount = 8;
    constexpr int EndlessCount = 6;
    const size_t largeSize = HttpLimits::MaxPageBytes - 4096;
    TopicArray topics;
    for (int i = 0; i < LargeCount; ++i) {
        const std::string path = "/large" + std::to_string(i);
        server.Set(path, TestHttpReply::Ok(PlainPage(largeSize, static_cast<char>('a' + i))));
        AddLoadedTopic(topics, {.Name = "large " + std::to_string(i), .Url = server.Url(path)});
    }
    TestHttpReply endless = TestHttpReply::Behaving(TestHttpReply::Mode::Endless);
    endless.Body = std::string(64 * 1024, 'e');
    for (int i = 0; i < EndlessCount; ++i) {
        const std::string path = "/endless" + std::to_string(i);
        server.Set(path, endless);
        AddLoadedTopic(topics, {.Name = "endless " + std::to_string(i), .Url = server.Url(path)});
    }
    program.WriteTopics(topics);
    program.WriteSettings({{"interval", "0"}});
    program.Environment().insert(QStringLiteral("POSTWARDEN_TICK_SAVE_SECONDS"),
                                 QStringLiteral("2"));

    program.StartMain();
    ASSERT_FALSE(program.WaitForWindow(MainWindow).isEmpty());
    const qint64 pid = program.Pid();
    // Every endless stream went out several times, every large page was
    // kept, and the saves of the tick ran meanwhile.
    ASSERT_TRUE(ProgramUnderTest::WaitUntil(
        [&] { return server.RequestCount() >= 6 * (LargeCount + EndlessCount); }, 120000));
    ProgramUnderTest::Pause(8000);
    ASSERT_EQ(program.Main().state(), QProcess::Running) << "alive under the limit";
    const uint64_t peak = StatusBytes(pid, "VmHWM");
    std::printf("peak resident %.1f MB%s\n", peak / 1e6,
                cgroup.Usable() ? " in a 256 MiB memory cgroup" : " (address space limited)");
    EXPECT_GT(peak, 0u);
    EXPECT_LT(peak, ResidentCeiling);

    ASSERT_TRUE(program.Signal(SIGTERM));
    EXPECT_EQ(program.Main().exitCode(), 0);
    const TopicArray saved = program.ReadTopics();
    ASSERT_EQ(saved.size(), topics.size());
    for (int i = 0; i < LargeCount; ++i) {
        EXPECT_EQ(saved[static_cast<size_t>(i)].LastText.size(), largeSize) << i;
    }
    for (int i = LargeCount; i < LargeCount + EndlessCount; ++i) {
        EXPECT_EQ(saved[static_cast<size_t>(i)].State, tsFailed) << i;
        EXPECT_TRUE(saved[static_cast<size_t>(i)].LastText.empty()) << i;
    }
    EXPECT_LT(std::filesystem::file_size(program.DataFile()), DataFileCeiling);
}
