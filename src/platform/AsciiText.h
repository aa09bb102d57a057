#pragma once

#include <string>
#include <string_view>

// Case-insensitive comparison for protocol text (schemes, header names,
// value names). Only A-Z and a-z are folded: bytes of any other script or
// code page compare as they are, whatever the locale says.
namespace AsciiText {

char Lower(char c);
std::string Lowered(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

} // namespace AsciiText
