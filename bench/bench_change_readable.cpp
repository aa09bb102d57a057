// The readable text of a changed page: parsing, charset conversion and
// line building together, on forum pages of 100 KB, 1 MB and 8 MiB.
#include "ChangePages.h"

#include "change/ReadableText.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ReadableText(benchmark::State& state) {
    const std::string page = ForumPage(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        ReadablePage text = ReadableText::Make(page, "text/html; charset=utf-8");
        benchmark::DoNotOptimize(text.Text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_ReadableText)
    ->Arg(100 << 10)
    ->Arg(1 << 20)
    ->Arg(8 << 20)
    ->Unit(benchmark::kMillisecond);

// A legacy code page goes through iconv first.
void BM_ReadableTextWindows1251(benchmark::State& state) {
    std::string page = ForumPage(static_cast<size_t>(state.range(0)));
    for (char& c : page) {
        if (c == 'o') {
            c = '\xee'; // Cyrillic o
        }
    }
    for (auto _ : state) {
        ReadablePage text = ReadableText::Make(page, "text/html; charset=windows-1251");
        benchmark::DoNotOptimize(text.Text.data());
    }
}
BENCHMARK(BM_ReadableTextWindows1251)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// One line of 8 MiB without markup, the worst shape for line building.
void BM_ReadableTextOneLine(benchmark::State& state) {
    std::string page;
    while (page.size() < (size_t{8} << 20) - 8) {
        page += "word ";
    }
    for (auto _ : state) {
        ReadablePage text = ReadableText::Make(page, "");
        benchmark::DoNotOptimize(text.Text.data());
    }
}
BENCHMARK(BM_ReadableTextOneLine)->Unit(benchmark::kMillisecond);

} // namespace
