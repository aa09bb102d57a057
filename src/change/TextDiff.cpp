#include "change/TextDiff.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using Match = std::pair<uint32_t, uint32_t>; // positions in the old and the new sequence

// Myers' greedy diff on two sequences of numbers, giving the pairs of
// equal elements of a shortest edit script in order. False when more than
// maxEdits edits would be needed or `work` passes maxWork.
bool MatchSequences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, size_t maxEdits,
                    size_t maxWork, size_t& work, std::vector<Match>& matches) {
    const auto n = static_cast<int64_t>(a.size());
    const auto m = static_cast<int64_t>(b.size());
    const int64_t limit = std::min<int64_t>(static_cast<int64_t>(maxEdits), n + m);
    const int64_t offset = limit + 1;
    std::vector<int64_t> v(static_cast<size_t>(2 * limit + 3), 0);
    // The furthest points of every round, for the way back: round d keeps
    // the 2d+1 diagonals -d..d. One block per round: no large block is
    // ever copied to grow.
    std::vector<std::vector<int32_t>> trace;
    int64_t found = -1;
    for (int64_t d = 0; d <= limit && found < 0; ++d) {
        for (int64_t k = -d; k <= d; k += 2) {
            int64_t x = (k == -d || (k != d && v[offset + k - 1] < v[offset + k + 1]))
                            ? v[offset + k + 1]
                            : v[offset + k - 1] + 1;
            int64_t y = x - k;
            const int64_t start = x;
            while (x < n && y < m && a[static_cast<size_t>(x)] == b[static_cast<size_t>(y)]) {
                ++x;
                ++y;
            }
            work += static_cast<size_t>(x - start) + 1;
            v[offset + k] = x;
            if (x >= n && y >= m) {
                found = d;
            }
        }
        trace.emplace_back(v.begin() + offset - d, v.begin() + offset + d + 1);
        if (found < 0 && work > maxWork) {
            return false;
        }
    }
    if (found < 0) {
        return false;
    }
    // Back from the end: each round took one edit, then a run of equal pairs.
    auto at = [&](int64_t d, int64_t k) {
        return static_cast<int64_t>(trace[static_cast<size_t>(d)][static_cast<size_t>(k + d)]);
    };
    std::vector<Match> reversed;
    int64_t x = n;
    int64_t y = m;
    for (int64_t d = found; d > 0; --d) {
        const int64_t k = x - y;
        const bool down = k == -d || (k != d && at(d - 1, k - 1) < at(d - 1, k + 1));
        const int64_t previousK = down ? k + 1 : k - 1;
        const int64_t previousX = at(d - 1, previousK);
        const int64_t previousY = previousX - previousK;
        const int64_t startX = down ? previousX : previousX + 1;
        while (x > startX) {
            --x;
            --y;
            reversed.emplace_back(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        }
        x = previousX;
        y = previousY;
    }
    while (x > 0 && y > 0) {
        --x;
        --y;
        reversed.emplace_back(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    }
    matches.assign(reversed.rbegin(), reversed.rend());
    return true;
}

// Pieces, with neighbours of the same kind that touch merged into one.
class PieceList {
public:
    explicit PieceList(std::vector<ChangePiece>& pieces) : pieces(pieces) {}

    void Add(ChangeKind kind, std::string_view text) {
        if (text.empty()) {
            return;
        }
        if (!pieces.empty()) {
            ChangePiece& last = pieces.back();
            if (last.Kind == kind && last.Text.data() + last.Text.size() == text.data()) {
                last.Text = std::string_view(last.Text.data(), last.Text.size() + text.size());
                return;
            }
        }
        pieces.push_back({kind, text});
    }

private:
    std::vector<ChangePiece>& pieces;
};

// Splits text into pieces that each end with '\n' (the last may not).
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

bool IsWordByte(unsigned char c) {
    return c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
           (c >= 'A' && c <= 'Z') || c == '_';
}

// Words, runs of blanks, and every other character on its own.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t j = i + 1;
        if (IsWordByte(c)) {
            while (j < text.size() && IsWordByte(static_cast<unsigned char>(text[j]))) {
                ++j;
            }
        } else if (c == ' ') {
            while (j < text.size() && text[j] == ' ') {
                ++j;
            }
        }
        words.push_back(text.substr(i, j - i));
        i = j;
    }
    return words;
}

// Numbers for the elements of both sequences, equal numbers for equal text.
// `inBoth` tells, per number, whether it occurs in each of the two.
struct Numbered {
    std::vector<uint32_t> A;
    std::vector<uint32_t> B;
    std::vector<uint8_t> Seen; // bit 1: in A, bit 2: in B
};

Numbered Number(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
    Numbered out;
    std::unordered_map<std::string_view, uint32_t> ids;
    ids.reserve(a.size() + b.size());
    auto number = [&](std::string_view text, uint8_t side) {
        const auto [it, added] = ids.try_emplace(text, static_cast<uint32_t>(ids.size()));
        if (added) {
            out.Seen.push_back(0);
        }
        out.Seen[it->second] |= side;
        return it->second;
    };
    out.A.reserve(a.size());
    out.B.reserve(b.size());
    for (std::string_view text : a) {
        out.A.push_back(number(text, 1));
    }
    for (std::string_view text : b) {
        out.B.push_back(number(text, 2));
    }
    return out;
}

// Matches the two sequences after setting aside the elements found in only
// one of them (they can match nothing); the pairs are in the full
// sequences' positions.
bool MatchNumbered(const Numbered& numbered, size_t maxEdits, size_t maxWork, size_t& work,
                   std::vector<Match>& matches) {
    std::vector<uint32_t> a;
    std::vector<uint32_t> b;
    std::vector<uint32_t> fromA;
    std::vector<uint32_t> fromB;
    for (size_t i = 0; i < numbered.A.size(); ++i) {
        if (numbered.Seen[numbered.A[i]] == 3) {
            a.push_back(numbered.A[i]);
            fromA.push_back(static_cast<uint32_t>(i));
        }
    }
    for (size_t j = 0; j < numbered.B.size(); ++j) {
        if (numbered.Seen[numbered.B[j]] == 3) {
            b.push_back(numbered.B[j]);
            fromB.push_back(static_cast<uint32_t>(j));
        }
    }
    std::vector<Match> kept;
    if (!MatchSequences(a, b, maxEdits, maxWork, work, kept)) {
        return false;
    }
    matches.clear();
    matches.reserve(kept.size());
    for (const Match& match : kept) {
        matches.emplace_back(fromA[match.first], fromB[match.second]);
    }
    return true;
}

std::string_view Span(const std::vector<std::string_view>& parts, size_t from, size_t to) {
    if (from >= to) {
        return {};
    }
    const char* begin = parts[from].data();
    const char* end = parts[to - 1].data() + parts[to - 1].size();
    return {begin, static_cast<size_t>(end - begin)};
}

// One changed passage: word by word when that reads better, else whole.
void AddPassage(PieceList& out, std::string_view removed, std::string_view added,
                const DiffLimits& limits) {
    if (!removed.empty() && !added.empty() &&
        removed.size() + added.size() <= limits.MaxWordPassageBytes) {
        const std::vector<std::string_view> a = Words(removed);
        const std::vector<std::string_view> b = Words(added);
        const Numbered numbered = Number(a, b);
        std::vector<Match> matches;
        size_t work = 0;
        if (MatchNumbered(numbered, limits.MaxWordEdits, limits.MaxWork, work, matches)) {
            size_t same = 0;
            for (const Match& match : matches) {
                if (IsWordByte(static_cast<unsigned char>(a[match.first].front()))) {
                    same += a[match.first].size();
                }
            }
            // Words in common among much that changed only scatter the
            // change: then the lines are shown whole.
            if (same * 2 >= std::max(removed.size(), added.size())) {
                size_t i = 0;
                size_t j = 0;
                for (const Match& match : matches) {
                    out.Add(ChangeKind::Removed, Span(a, i, match.first));
                    out.Add(ChangeKind::Added, Span(b, j, match.second));
                    out.Add(ChangeKind::Same, b[match.second]);
                    i = match.first + 1;
                    j = match.second + 1;
                }
                out.Add(ChangeKind::Removed, Span(a, i, a.size()));
                out.Add(ChangeKind::Added, Span(b, j, b.size()));
                return;
            }
        }
    }
    out.Add(ChangeKind::Removed, removed);
    out.Add(ChangeKind::Added, added);
}

// The length of the common start of a and b, backed off to a line start.
size_t CommonStart(std::string_view a, std::string_view b) {
    const size_t most = std::min(a.size(), b.size());
    size_t same = static_cast<size_t>(
        std::mismatch(a.begin(), a.begin() + static_cast<ptrdiff_t>(most), b.begin()).first -
        a.begin());
    if (same == a.size() && same == b.size()) {
        return same;
    }
    while (same > 0 && a[same - 1] != '\n') {
        --same;
    }
    return same;
}

// The length of the common end of a and b beyond `start`, backed off so
// that it starts a line.
size_t CommonEnd(std::string_view a, std::string_view b, size_t start) {
    const size_t most = std::min(a.size(), b.size()) - start;
    size_t same = 0;
    while (same < most && a[a.size() - 1 - same] == b[b.size() - 1 - same]) {
        ++same;
    }
    // The end must begin right after a line break (or where the start ends).
    while (same > 0) {
        const size_t at = a.size() - same;
        if (at == start || a[at - 1] == '\n') {
            break;
        }
        --same;
    }
    return same;
}

} // namespace

TopicChange TextDiff::Compare(std::shared_ptr<const std::string> seenText,
                              std::shared_ptr<const std::string> currentText,
                              const DiffLimits& limits) {
    TopicChange change(std::move(seenText), std::move(currentText));
    const std::string_view seen = change.SeenText();
    const std::string_view current = change.CurrentText();
    PieceList out(change.Pieces);

    const size_t start = CommonStart(seen, current);
    const size_t end = CommonEnd(seen, current, start);
    const std::string_view oldMiddle = seen.substr(start, seen.size() - start - end);
    const std::string_view newMiddle = current.substr(start, current.size() - start - end);
    out.Add(ChangeKind::Same, current.substr(0, start));

    if (oldMiddle.empty() || newMiddle.empty()) {
        // Only added or only removed: no comparison needed.
        AddPassage(out, oldMiddle, newMiddle, limits);
    } else {
        const std::vector<std::string_view> a = Lines(oldMiddle);
        const std::vector<std::string_view> b = Lines(newMiddle);
        const Numbered numbered = Number(a, b);
        std::vector<Match> matches;
        size_t work = 0;
        if (!MatchNumbered(numbered, limits.MaxLineEdits, limits.MaxWork, work, matches)) {
            change.Throughout = true;
            out.Add(ChangeKind::Added, newMiddle);
        } else {
            size_t i = 0;
            size_t j = 0;
            for (const Match& match : matches) {
                AddPassage(out, Span(a, i, match.first), Span(b, j, match.second), limits);
                out.Add(ChangeKind::Same, b[match.second]);
                i = match.first + 1;
                j = match.second + 1;
            }
            AddPassage(out, Span(a, i, a.size()), Span(b, j, b.size()), limits);
        }
    }
    out.Add(ChangeKind::Same, current.substr(current.size() - end));
    return change;
}
