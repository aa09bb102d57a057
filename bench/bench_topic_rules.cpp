// What a topic's rules cost per check, beside the stripping every check
// pays: filtering the stripped text (digits, a plain passage, a regular
// expression) on a forum page of about 7 KB and one of 200 KB, and the
// "text is added" and "this text appears" decisions on a changed page.
#include "ThreadPages.h"

#include "monitor/PageText.h"
#include "topics/TopicRules.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string StrippedPage(size_t size) {
    std::string page;
    for (int i = 0; page.size() < size; ++i) {
        page += ThreadPage(i);
    }
    StripTags(page);
    return page;
}

const TopicOptions& Case(int64_t which) {
    static const TopicOptions cases[] = {
        {.IgnoreNumbers = true},
        {.IgnorePattern = "thanks for the tip"},
        {.IgnorePattern = "member_\\d+ wrote:", .PatternIsRegex = true},
        {.IgnoreNumbers = true, .IgnorePattern = "(float|choke) \\w+", .PatternIsRegex = true},
    };
    return cases[which];
}

void BM_StripOnly(benchmark::State& state) {
    std::string page;
    for (int i = 0; page.size() < static_cast<size_t>(state.range(0)); ++i) {
        page += ThreadPage(i);
    }
    for (auto _ : state) {
        std::string text = page;
        StripTags(text);
        benchmark::DoNotOptimize(text.data());
    }
}

// Args: page size, rule (0 digits, 1 plain text, 2 regular expression,
// 3 digits and a regular expression).
void BM_Filter(benchmark::State& state) {
    const std::string stripped = StrippedPage(static_cast<size_t>(state.range(0)));
    const auto rules = TopicRules::Make(Case(state.range(1)));
    for (auto _ : state) {
        std::string text = stripped;
        rules->Filter(text);
        benchmark::DoNotOptimize(text.data());
    }
}

// Args: page size, 0 "text is added", 1 "this text appears". The newer page
// has one more post at the end.
void BM_Alerts(benchmark::State& state) {
    const std::string before = StrippedPage(static_cast<size_t>(state.range(0)));
    const std::string after = before + " member_7 wrote: a new post about the carburettor.";
    const auto rules =
        TopicRules::Make(state.range(1) == 0 ? TopicOptions{.Alert = AlertWhen::TextAdded}
                                             : TopicOptions{.Alert = AlertWhen::TextAppears,
                                                            .Phrase = "Carburettor"});
    for (auto _ : state) {
        benchmark::DoNotOptimize(rules->Alerts(after, before));
    }
}

} // namespace

BENCHMARK(BM_StripOnly)->Arg(7 << 10)->Arg(200 << 10);
BENCHMARK(BM_Filter)->ArgsProduct({{7 << 10, 200 << 10}, {0, 1, 2, 3}});
BENCHMARK(BM_Alerts)->ArgsProduct({{7 << 10, 200 << 10}, {0, 1}});
