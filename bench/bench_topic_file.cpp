// Saving and loading a large topic table, next to a plain write and read of
// the same number of bytes (the write flushed to the disk as the save is).
#include "topics/TopicFile.h"
#include "topics/TopicFileWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int TopicCount = 10000;
constexpr size_t TextSize = 20 * 1024;

const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        auto p = std::filesystem::temp_directory_path() /
                 ("postwarden-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    return folder;
}

const TopicArray& BigTable() {
    static const TopicArray topics = [] {
        TopicArray t;
        for (int i = 0; i < TopicCount; ++i) {
            std::string text(TextSize, static_cast<char>('a' + i % 26));
            AddLoadedTopic(t, {.Name = "Topic number " + std::to_string(i),
                               .Description = "A forum thread",
                               .Url = "http://forum.example.test/thread?id=" + std::to_string(i),
                               .Flag = 1,
                               .LastLength = static_cast<int32_t>(TextSize),
                               .Countdown = i % 120,
                               .LastText = std::move(text)});
        }
        return t;
    }();
    return topics;
}

std::filesystem::path DataFile() {
    return Folder() / "postwarden.dat";
}

// Tables of the sizes users keep: every topic with a page text of 20 KB.
const TopicArray& TableOf(int count) {
    static std::vector<std::pair<int, TopicArray>> made;
    for (const auto& [size, topics] : made) {
        if (size == count) {
            return topics;
        }
    }
    TopicArray topics;
    for (int i = 0; i < count; ++i) {
        AddLoadedTopic(topics,
                       {.Name = "Topic number " + std::to_string(i),
                        .Description = "A forum thread",
                        .Url = "http://forum.example.test/thread?id=" + std::to_string(i),
                        .Flag = 1,
                        .LastLength = static_cast<int32_t>(TextSize),
                        .Countdown = i % 120,
                        .LastText = std::string(TextSize, static_cast<char>('a' + i % 26))});
    }
    made.emplace_back(count, std::move(topics));
    return made.back().second;
}

// One save as a command makes it, on the UI thread.
void BM_SaveTable(benchmark::State& state) {
    const TopicArray& topics = TableOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        SaveTopics(topics, DataFile());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(DataFile())));
}

void BM_SaveTopics(benchmark::State& state) {
    const TopicArray& topics = BigTable();
    for (auto _ : state) {
        SaveTopics(topics, DataFile());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(DataFile())));
}

void BM_PlainWrite(benchmark::State& state) {
    SaveTopics(BigTable(), DataFile());
    const auto size = std::filesystem::file_size(DataFile());
    const std::string bytes(size, 'x');
    const auto file = Folder() / "plain.bin";
    for (auto _ : state) {
        std::FILE* f = std::fopen(file.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fflush(f);
        fsync(fileno(f));
        std::fclose(f);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

// The plain write done the way a save must be safe: a new file, flushed,
// renamed over the old one.
void BM_PlainWriteAndRename(benchmark::State& state) {
    SaveTopics(BigTable(), DataFile());
    const auto size = std::filesystem::file_size(DataFile());
    const std::string bytes(size, 'x');
    const auto temp = Folder() / "plain.tmp";
    for (auto _ : state) {
        std::FILE* f = std::fopen(temp.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fflush(f);
        fsync(fileno(f));
        std::fclose(f);
        std::filesystem::rename(temp, Folder() / "plain.bin");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void BM_LoadTopics(benchmark::State& state) {
    SaveTopics(BigTable(), DataFile());
    for (auto _ : state) {
        TopicArray topics;
        LoadTopics(topics, DataFile());
        benchmark::DoNotOptimize(topics.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(DataFile())));
}

void BM_PlainRead(benchmark::State& state) {
    SaveTopics(BigTable(), DataFile());
    const auto size = std::filesystem::file_size(DataFile());
    for (auto _ : state) {
        std::ifstream in(DataFile(), std::ios::binary);
        std::string bytes(size, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(size));
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

// What the tick's save costs the UI thread: the table written into the
// temporary file (the save's own thread then flushes it to the disk and
// renames it). Next to it, a plain copy of the table, the other way to hand
// the table to a thread, which would need its memory a second time.
void BM_TableBytes(benchmark::State& state) {
    const TopicArray& topics = TableOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TopicFileWriter writer(topics, DataFile());
        benchmark::DoNotOptimize(&writer);
    }
}

void BM_CopyTable(benchmark::State& state) {
    const TopicArray& topics = TableOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TopicArray copy = topics;
        benchmark::DoNotOptimize(copy.data());
    }
}

BENCHMARK(BM_TableBytes)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyTable)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveTable)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_SaveTopics)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PlainWriteAndRename)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_LoadTopics)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->MinTime(2);

// Clean up the folder when the run ends.
struct Cleanup {
    ~Cleanup() {
        std::error_code ignored;
        std::filesystem::remove_all(Folder(), ignored);
    }
} cleanup;

} // namespace
