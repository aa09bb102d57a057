#include "monitor/PageText.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define POSTWARDEN_SSE2 1
#endif

namespace {

inline bool IsSpecial(unsigned char c) {
    return c == '<' || c == '>' || c == 0 || c == '\t' || c == '\n' || c == '\r' || c == '#';
}

// Position of the first byte in [from, size) that is a tag bracket or a
// dropped byte, or `size` when there is none.
size_t FindSpecial(const char* data, size_t from, size_t size) {
    size_t i = from;
#ifdef POSTWARDEN_SSE2
    const __m128i lt = _mm_set1_epi8('<');
    const __m128i gt = _mm_set1_epi8('>');
    const __m128i hash = _mm_set1_epi8('#');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= size; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, gt));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, hash));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, zero));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, tab));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, lf));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, cr));
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0) {
            return i + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(mask)));
        }
    }
#endif
    for (; i < size; ++i) {
        if (IsSpecial(static_cast<unsigned char>(data[i]))) {
            return i;
        }
    }
    return size;
}

} // namespace

void StripTags(std::string& Text) {
    char* const data = Text.data();
    const size_t size = Text.size();
    size_t read = 0;
    size_t write = 0;
    while (read < size) {
        // Copying is on: move the run up to the next special byte.
        const size_t stop = FindSpecial(data, read, size);
        if (write != read) {
            std::memmove(data + write, data + read, stop - read);
        }
        write += stop - read;
        read = stop;
        if (read == size) {
            break;
        }
        if (data[read++] == '<') {
            // Copying is off until the next '>', which is dropped as well.
            const void* close = std::memchr(data + read, '>', size - read);
            read = close == nullptr ? size : static_cast<size_t>(static_cast<const char*>(close) - data) + 1;
        }
        // Any other special byte (a stray '>' included) is simply dropped.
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
