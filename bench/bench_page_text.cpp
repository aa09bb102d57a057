// StripTags, PageChanged and the kept text on pages of realistic size, next
// to memcpy of the same buffer in the same run for scale.
#include "monitor/PageText.h"
#include "topics/StoredText.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

// A forum thread page as a board engine renders it: head with scripts and
// styles, then posts in nested tables with attributes, entities and links.
std::string ForumPage(size_t size) {
    std::string page =
        "<!DOCTYPE html>\r\n<html lang=\"en\"><head><meta charset=\"utf-8\">\r\n"
        "<title>Re: How do I tune the carburettor? - Page 3 - Garage Forum</title>\r\n"
        "<link rel=\"stylesheet\" href=\"/styles/main.css?v=3\">\r\n"
        "<script type=\"text/javascript\">var board = {id: 12, page: 3};</script>\r\n"
        "</head><body class=\"thread\">\r\n";
    unsigned post = 0;
    while (page.size() < size) {
        ++post;
        page += "<table class=\"post\" id=\"p";
        page += std::to_string(post);
        page += "\" cellpadding=\"4\"><tr><td class=\"author\" width=\"150\">\r\n"
                "\t<a href=\"/member.php?u=";
        page += std::to_string(post * 37 % 1000);
        page += "\">member_";
        page += std::to_string(post % 97);
        page += "</a><br><span class=\"rank\">Senior Member</span><br>Posts: 1,2";
        page += std::to_string(post % 10);
        page += "</td>\r\n\t<td class=\"body\"><div class=\"date\">#";
        page += std::to_string(post);
        page += " &middot; 14 Dec 2026, 21:0";
        page += std::to_string(post % 10);
        page += "</div>\r\n<div class=\"message\">I had the same problem last winter. After "
                "cleaning the jets and setting the float height to 17&nbsp;mm it idled fine, "
                "but check the <b>choke cable</b> first &mdash; mine was sticking.<br>\r\n"
                "<blockquote>Quote: <i>it runs rough when cold</i></blockquote>See "
                "<a href=\"http://example.test/manual.pdf\" rel=\"nofollow\">the manual</a>, "
                "page 42. &#8220;Patience&#8221; helps too.</div></td></tr></table>\r\n";
    }
    page.resize(size);
    return page;
}

void BM_StripTags(benchmark::State& state) {
    const std::string page = ForumPage(static_cast<size_t>(state.range(0)));
    std::string work;
    work.reserve(page.size());
    for (auto _ : state) {
        work.assign(page); // StripTags works in place, so start from the page each time
        StripTags(work);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// The same copy StripTags needs first, alone: subtract to see the stripping.
void BM_Memcpy(benchmark::State& state) {
    const std::string page = ForumPage(static_cast<size_t>(state.range(0)));
    std::string work(page.size(), '\0');
    for (auto _ : state) {
        std::memcpy(work.data(), page.data(), page.size());
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// Worst case: equal prefix, so every common byte is compared.
void BM_PageChangedWorstCase(benchmark::State& state) {
    const std::string old = ForumPage(4 << 20);
    const std::string fresh = old + std::string(static_cast<size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        benchmark::DoNotOptimize(PageChanged(fresh, old, 5, 5));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (4 << 20));
}

// A topic keeps its page's text deflated: what a changed page costs to
// keep, and what an unchanged check costs to compare with the kept text,
// beside a plain comparison of the two strings. The argument is the page's
// size; the text is what stripping leaves of it.
std::string StrippedPage(int64_t size) {
    std::string text = ForumPage(static_cast<size_t>(size));
    StripTags(text);
    return text;
}

void BM_KeepChangedText(benchmark::State& state) {
    const std::string text = StrippedPage(state.range(0));
    for (auto _ : state) {
        StoredText kept(text);
        benchmark::DoNotOptimize(kept.HeldBytes());
    }
    state.counters["text"] = static_cast<double>(text.size());
    state.counters["held"] = static_cast<double>(StoredText(text).HeldBytes());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_CompareUnchangedWithKept(benchmark::State& state) {
    const std::string text = StrippedPage(state.range(0));
    const StoredText kept(text);
    for (auto _ : state) {
        benchmark::DoNotOptimize(kept == text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_CompareUnchangedPlain(benchmark::State& state) {
    const std::string text = StrippedPage(state.range(0));
    const std::string kept = text;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kept == text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_KeepChangedText)->Arg(8 << 10)->Arg(200 << 10);
BENCHMARK(BM_CompareUnchangedWithKept)->Arg(8 << 10)->Arg(200 << 10);
BENCHMARK(BM_CompareUnchangedPlain)->Arg(8 << 10)->Arg(200 << 10);
BENCHMARK(BM_StripTags)->Arg(200 << 10)->Arg(4 << 20);
BENCHMARK(BM_Memcpy)->Arg(200 << 10)->Arg(4 << 20);
BENCHMARK(BM_PageChangedWorstCase)->DenseRange(1, 5);

} // namespace
