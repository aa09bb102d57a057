/*
 * Scans text byte by byte for control characters, character counts and well-formed UTF-8. The
 * functions keep no state and don't call each other; Chars does not validate, so its count means
 * characters only for text that IsUtf8Text accepts.
 */
#include "topics/TextChecks.h"

#include <cstdint>

namespace TextChecks {

bool HasControl(std::string_view text) {
    for (const char c : text) {
        if (IsControl(static_cast<unsigned char>(c))) {
            return true;
        }
    }
    return false;
}

size_t Chars(std::string_view utf8) {
    size_t count = 0;
    for (const char c : utf8) {
        // Continuation bytes look like 10xxxxxx; every other byte adds one.
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    return count;
}

bool IsUtf8Text(std::string_view text) {
    size_t i = 0;
    const size_t size = text.size();
    while (i < size) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c == 0) {
                return false;
            }
            ++i;
            continue;
        }
        size_t more = 0;
        uint32_t point = 0;
        uint32_t least = 0;
        if ((c & 0xE0) == 0xC0) {
            more = 1, point = c & 0x1F, least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2, point = c & 0x0F, least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3, point = c & 0x07, least = 0x10000;
        } else {
            return false;
        }
        // The lead byte needs `more` bytes behind it: with 2 bytes left and more = 2, the
        // character is cut off.
        if (size - i <= more) {
            return false;
        }
        for (size_t k = 1; k <= more; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            point = point << 6 | (next & 0x3F);
        }
        // `least` catches overlong forms: C0 80 decodes to 0, below 0x80. E2 82 AC gives 0x20AC,
        // above 0x800, and passes.
        if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return false;
        }
        i += more + 1;
    }
    return true;
}

} // namespace TextChecks
