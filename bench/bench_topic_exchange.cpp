// Reading a topics file: a plain list of 10,000 addresses, as a user keeps
// one, and the versioned export of as many topics; and writing that export.
#include "topics/TopicExchange.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr int TopicCount = 10000;

std::string PlainList() {
    std::string text = "# forum threads\n";
    for (int i = 0; i < TopicCount; ++i) {
        text += "https://forum" + std::to_string(i % 7) +
                ".example.org/viewtopic.php?t=" + std::to_string(i) + "\n";
    }
    return text;
}

// All topics share one host here, unlike the plain list, and differ by the number in their name
// and address.
TopicArray Table() {
    TopicArray topics;
    for (int i = 0; i < TopicCount; ++i) {
        AddTopic(topics, "Topic number " + std::to_string(i), "A forum thread",
                 "https://forum.example.org/thread/" + std::to_string(i));
    }
    return topics;
}

void BM_ReadPlainList(benchmark::State& state) {
    const std::string text = PlainList();
    for (auto _ : state) {
        // The import is made and destroyed inside the pass, so freeing its topics is timed along
        // with the parsing.
        const TopicExchange::Import import = TopicExchange::FromText(text);
        benchmark::DoNotOptimize(import.Topics.data());
    }
    state.SetItemsProcessed(state.iterations() * TopicCount);
}
BENCHMARK(BM_ReadPlainList)->Unit(benchmark::kMillisecond);

void BM_ReadExport(benchmark::State& state) {
    // The export is made once, before the loop, so only reading it back is timed.
    const std::string text = TopicExchange::ToText(Table());
    for (auto _ : state) {
        const TopicExchange::Import import = TopicExchange::FromText(text);
        benchmark::DoNotOptimize(import.Topics.data());
    }
    state.SetItemsProcessed(state.iterations() * TopicCount);
}
BENCHMARK(BM_ReadExport)->Unit(benchmark::kMillisecond);

void BM_WriteExport(benchmark::State& state) {
    const TopicArray topics = Table();
    // The process id keeps two runs at the same time from sharing a file.
    const auto file = std::filesystem::temp_directory_path() /
                      ("postwarden-bench-export-" + std::to_string(getpid()) + ".txt");
    for (auto _ : state) {
        // Unlike the two reads, which parse a string in memory, this includes the file system's
        // work.
        TopicExchange::Write(topics, file);
    }
    std::filesystem::remove(file);
    state.SetItemsProcessed(state.iterations() * TopicCount);
}
BENCHMARK(BM_WriteExport)->Unit(benchmark::kMillisecond);

} // namespace
