#pragma once

#include <cstddef>
#include <string_view>

// Checks on one line of text that a user typed or a file brought: the
// topic options and the topics file use the same rules.
namespace TextChecks {

// A C0 control character or DEL.
inline bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// Whether `text` holds a control character anywhere.
bool HasControl(std::string_view text);

// The number of characters in UTF-8 text (lead bytes counted).
size_t Chars(std::string_view utf8);

// Whether `text` is well-formed UTF-8 without NUL bytes: no overlong forms,
// no surrogates, nothing past U+10FFFF.
bool IsUtf8Text(std::string_view text);

} // namespace TextChecks
