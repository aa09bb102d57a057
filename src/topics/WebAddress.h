#pragma once

#include <QString>

// The rule for an address that is taken as a new topic from outside the
// topic dialog (a dragged link, an imported file): one http or https
// address and nothing else.
namespace WebAddress {

// The longest address a topic takes: what a line edit holds.
inline constexpr int MaxChars = 32767;

// Whether `text` is one http or https address of at most MaxChars
// characters, with no blank or control character in it. file:, javascript:
// and every other scheme are refused.
bool IsWebAddress(const QString& text);

} // namespace WebAddress
