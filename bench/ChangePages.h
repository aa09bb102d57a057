#pragma once

#include "change/HtmlLibrary.h"

#include <cstddef>
#include <string>

// The HTML parser stays loaded through a run, as the program's job thread
// holds it while it has pages to read.
inline const HtmlLibrary::Lease HeldParser = HtmlLibrary::Hold();

// Forum pages of a given size for the change benchmarks: posts of a few
// lines each, every post's text its own (numbers and names vary), the
// way a long thread reads.
inline std::string ForumPost(size_t number, size_t salt = 0) {
    const std::string n = std::to_string(number);
    const std::string s = std::to_string((number * 7919 + salt * 104729) % 1000003);
    return "<div class=\"post\" id=\"p" + n + "\"><b>member_" + std::to_string(number % 97) +
           "</b> wrote on day " + s + ":<br>\r\n<p>Checked the float height again for engine " + s +
           ", it idles fine now &mdash; thanks for the tip about the choke cable, post " + n +
           ".</p>\r\n<p>Next I will look at the points gap and the timing, " + n +
           " km since the last service.</p></div>\r\n";
}

inline std::string ForumPage(size_t bytes, size_t salt = 0) {
    std::string page = "<html><head><title>Thread</title></head><body>\r\n";
    for (size_t post = 0; page.size() < bytes; ++post) {
        page += ForumPost(post, salt);
    }
    return page + "</body></html>\r\n";
}
