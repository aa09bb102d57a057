// The comparison of a topic's seen text with its current one, on readable
// texts of forum pages of 100 KB, 1 MB and 8 MiB: (a) one post appended,
// (b) 1 % of the lines edited, (c) everything rewritten, and (d) the same
// lines shuffled, which only the bound ends. "peak_MB" is the most memory
// the comparison held beyond its two texts (counted by operator new here).
#include "ChangePages.h"
#include "CountedHeap.h"

#include "change/ReadableText.h"
#include "change/TextDiff.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace {

using TextPtr = std::shared_ptr<const std::string>;

std::string Readable(size_t bytes, size_t salt = 0) {
    return ReadableText::Make(ForumPage(bytes, salt), "text/html; charset=utf-8").Text;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start + 1));
        start = end + 1;
    }
    return lines;
}

std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
    }
    return text;
}

enum Case { Appended, Edited, Rewritten, Shuffled };

std::pair<TextPtr, TextPtr> Texts(size_t bytes, Case what) {
    const std::string seen = Readable(bytes);
    std::string current;
    switch (what) {
    case Appended:
        current = seen + ReadableText::Make(ForumPost(999999), "").Text;
        break;
    case Edited: {
        std::vector<std::string> lines = SplitLines(seen);
        for (size_t i = 50; i < lines.size(); i += 100) {
            const size_t blank = lines[i].find(' ');
            lines[i].insert(blank == std::string::npos ? 0 : blank, " (edited)");
        }
        current = Join(lines);
        break;
    }
    case Rewritten:
        current = Readable(bytes, 7);
        for (char& c : current) {
            c = c == 'e' ? 'a' : c;
        }
        break;
    case Shuffled: {
        std::vector<std::string> lines = SplitLines(seen);
        std::shuffle(lines.begin(), lines.end(), std::mt19937(26));
        current = Join(lines);
        break;
    }
    }
    return {std::make_shared<const std::string>(seen),
            std::make_shared<const std::string>(std::move(current))};
}

void BM_Diff(benchmark::State& state) {
    const auto [seen, current] =
        Texts(static_cast<size_t>(state.range(0)), static_cast<Case>(state.range(1)));
    size_t peak = 0;
    bool throughout = false;
    for (auto _ : state) {
        const size_t before = CountedHeap::StartPeak();
        {
            const TopicChange change = TextDiff::Compare(seen, current);
            throughout = change.Throughout;
            benchmark::DoNotOptimize(change.Pieces.data());
        }
        peak = std::max(peak, CountedHeap::Peak() - before);
    }
    state.counters["peak_MB"] = static_cast<double>(peak) / (1 << 20);
    state.counters["throughout"] = throughout ? 1 : 0;
    state.counters["text_MB"] = static_cast<double>(current->size()) / (1 << 20);
}

void Sizes(benchmark::internal::Benchmark* bench) {
    for (const int64_t what : {Appended, Edited, Rewritten, Shuffled}) {
        for (const int64_t bytes : {100 << 10, 1 << 20, 8 << 20}) {
            bench->Args({bytes, what});
        }
    }
    bench->ArgNames({"bytes", "case"});
    bench->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_Diff)->Apply(Sizes);

} // namespace
