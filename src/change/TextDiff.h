#pragma once

#include "change/TopicChange.h"

#include <cstddef>
#include <memory>
#include <string>

// Bounds on one comparison. Past them the texts count as changed
// throughout; the figures keep the worst case near half a second and some
// tens of MB on an 8 MiB page (measured in bench_change_diff).
struct DiffLimits {
    // Lines removed plus lines added that the line comparison may find.
    size_t MaxLineEdits = 2000;
    // Steps of the line comparison, all told.
    size_t MaxWork = size_t{60} << 20;
    // Changed passages up to this size are compared word by word.
    size_t MaxWordPassageBytes = size_t{16} << 10;
    // Words removed plus words added that one such comparison may find.
    size_t MaxWordEdits = 400;
};

// Compares the text the user last saw with the current one (both readable
// texts: UTF-8 lines that end with '\n').
//
// The common start and end are cut off first (a thread that grew by a post
// is then a plain append, however long it is). The middle is compared line
// by line (Myers' diff on line numbers; lines found in only one of the two
// texts are set aside first, which keeps a rewritten page linear), and the
// lines of each changed passage word by word, when it is small and the
// words have enough in common to be worth it.
class TextDiff {
public:
    static TopicChange Compare(std::shared_ptr<const std::string> seen,
                               std::shared_ptr<const std::string> current,
                               const DiffLimits& limits = {});
};
