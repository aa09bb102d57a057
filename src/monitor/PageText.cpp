#include "monitor/PageText.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define POSTWARDEN_SSE2 1
#endif

namespace {

inline bool IsSpecial(unsigned char c) {
    return c == '<' || c == '>' || c == 0 || c == '\t' || c == '\n' || c == '\r' || c == '#';
}

} // namespace

#ifdef POSTWARDEN_SSE2
namespace {

// Bits [from, to) of a 64-bit mask; 0 <= from <= to <= 64.
inline uint64_t Bits(unsigned from, unsigned to) {
    const uint64_t upTo = to >= 64 ? ~uint64_t{0} : (uint64_t{1} << to) - 1;
    const uint64_t below = from >= 64 ? ~uint64_t{0} : (uint64_t{1} << from) - 1;
    return upTo & ~below;
}

struct BlockMasks {
    uint64_t Open = 0;    // '<'
    uint64_t Close = 0;   // '>'
    uint64_t Dropped = 0; // NUL, TAB, LF, CR, '#'
};

inline BlockMasks Classify64(const char* p) {
    BlockMasks masks;
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        __m128i dropped = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()),
                                       _mm_cmpeq_epi8(v, _mm_set1_epi8('#')));
        dropped = _mm_or_si128(dropped, _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
        dropped = _mm_or_si128(dropped, _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
        dropped = _mm_or_si128(dropped, _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
        const auto shift = static_cast<unsigned>(16 * k);
        auto bits = [](__m128i m) {
            return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(m)));
        };
        masks.Open |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('<'))) << shift;
        masks.Close |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('>'))) << shift;
        masks.Dropped |= bits(dropped) << shift;
    }
    return masks;
}

// Moves `count` bytes from `from` down to `to` (to <= from); `end` is the end
// of the text. When the two are at least 16 apart, whole 16-byte blocks may
// overshoot the run: the bytes they overwrite lie before `from + count` and
// were already consumed, and the bytes they read lie inside the text.
inline void MoveDown(char* to, const char* from, size_t count, const char* end) {
    if (from - to >= 16 && static_cast<size_t>(end - from) >= ((count + 15) & ~size_t{15})) {
        for (size_t i = 0; i < count; i += 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
        }
    } else if (to != from) {
        std::memmove(to, from, count);
    }
}

} // namespace
#endif

void StripTags(std::string& Text) {
    char* const data = Text.data();
    const size_t size = Text.size();
    size_t read = 0;
    size_t write = 0;
    bool copying = true;
#ifdef POSTWARDEN_SSE2
    // 64 bytes at a time: find the brackets and dropped bytes as bit masks,
    // work out which bytes lie inside a tag by walking only the brackets,
    // then move the kept runs down.
    for (; read + 64 <= size; read += 64) {
        const char* block = data + read;
        const BlockMasks masks = Classify64(block);
        const uint64_t open = masks.Open;
        const uint64_t close = masks.Close;
        const uint64_t dropped = masks.Dropped;
        uint64_t brackets = open | close;
        uint64_t inside = 0;
        unsigned from = 0;
        while (brackets != 0) {
            const auto at = static_cast<unsigned>(std::countr_zero(brackets));
            if (!copying) {
                inside |= Bits(from, at);
            }
            copying = ((close >> at) & 1) != 0;
            from = at;
            brackets &= brackets - 1;
        }
        if (!copying) {
            inside |= Bits(from, 64);
        }
        uint64_t keep = ~(inside | open | close | dropped);
        if (keep == ~uint64_t{0}) {
            MoveDown(data + write, block, 64, data + size);
            write += 64;
            continue;
        }
        while (keep != 0) {
            const auto start = static_cast<unsigned>(std::countr_zero(keep));
            const uint64_t rest = ~(keep >> start);
            const unsigned length = rest == 0 ? 64 - start : static_cast<unsigned>(std::countr_zero(rest));
            MoveDown(data + write, block + start, length, data + size);
            write += length;
            keep &= ~Bits(start, start + length);
        }
    }
#endif
    for (; read < size; ++read) {
        const unsigned char c = static_cast<unsigned char>(data[read]);
        if (c == '<') {
            copying = false;
        } else if (c == '>') {
            copying = true;
        } else if (copying && !IsSpecial(c)) {
            data[write++] = static_cast<char>(c);
        }
    }
    Text.resize(write);
}

bool PageChanged(const std::string& NewText, const std::string& OldText, int32_t MismatchLimit,
                 int32_t LengthLimit) {
    const int64_t newLength = static_cast<int64_t>(NewText.size());
    const int64_t oldLength = static_cast<int64_t>(OldText.size());
    if (newLength == oldLength) {
        return false;
    }
    const int64_t difference = newLength > oldLength ? newLength - oldLength : oldLength - newLength;
    if (difference > LengthLimit) {
        return true;
    }
    const size_t common = static_cast<size_t>(newLength < oldLength ? newLength : oldLength);
    const char* a = NewText.data();
    const char* b = OldText.data();
    int64_t mismatches = 0;
    size_t i = 0;
    // Equal stretches are skipped eight bytes at a time; only words that
    // differ are looked at byte by byte.
    for (; i + 8 <= common; i += 8) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x == y) {
            continue;
        }
        for (size_t k = i; k < i + 8; ++k) {
            if (a[k] != b[k] && ++mismatches > MismatchLimit) {
                return true;
            }
        }
    }
    for (; i < common; ++i) {
        if (a[i] != b[i] && ++mismatches > MismatchLimit) {
            return true;
        }
    }
    return false;
}
