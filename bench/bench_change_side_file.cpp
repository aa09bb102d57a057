// What the texts of 200 topics with changes take: each topic a forum page
// of 100 KB (or 300 KB) whose thread grew by one post since it was read, so
// that it keeps two readable texts and a change. Measures writing the side
// file and reading it back (300 KB pages come near the bound of 128 MiB
// on all texts), and reports the file's size and the memory the
// texts and the changes hold ("held_MB", counted by operator new here).
#include "ChangePages.h"
#include "CountedHeap.h"

#include "change/ReadableText.h"
#include "change/SeenTextFile.h"
#include "change/TextDiff.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace {

constexpr int Topics = 200;

struct Table {
    TopicArray topics;
    std::vector<SeenTextEntry> entries;
    std::vector<TopicChange> changes;
};

std::unique_ptr<Table> MakeTable(size_t pageBytes) {
    auto table = std::make_unique<Table>();
    for (int i = 0; i < Topics; ++i) {
        AddTopic(table->topics, "Thread " + std::to_string(i), "",
                 "http://127.0.0.1/thread?id=" + std::to_string(i));
        const std::string page = ForumPage(pageBytes, static_cast<size_t>(i));
        const std::string grown = page + ForumPost(999999, static_cast<size_t>(i));
        SeenTextEntry entry;
        entry.Key = SeenTextFile::KeyOf(table->topics.back());
        entry.Position = static_cast<uint32_t>(i);
        entry.Seen = std::make_shared<const std::string>(ReadableText::Make(page, "").Text);
        entry.Current = std::make_shared<const std::string>(ReadableText::Make(grown, "").Text);
        table->changes.push_back(TextDiff::Compare(entry.Seen, entry.Current));
        table->entries.push_back(std::move(entry));
    }
    return table;
}

void BM_SideFile200Topics(benchmark::State& state) {
    const size_t before = CountedHeap::Held();
    const std::unique_ptr<Table> table = MakeTable(static_cast<size_t>(state.range(0)));
    const size_t held = CountedHeap::Held() - before;
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / "bench_change_side_file.seen";
    for (auto _ : state) {
        SeenTextFile::Write(file, table->entries);
        const SeenTextLoad load = SeenTextFile::Read(file);
        benchmark::DoNotOptimize(load.Entries.data());
    }
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(file)) / (1 << 20);
    state.counters["held_MB"] = static_cast<double>(held) / (1 << 20);
    std::filesystem::remove(file);
}
BENCHMARK(BM_SideFile200Topics)
    ->Arg(100 << 10)
    ->Arg(300 << 10)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
