#pragma once

#include <QString>
#include <QStringList>

#include <string>

// The bubble's text, kept small enough for any notification server: a
// name or address of megabytes once made a body the server could not read.
namespace BubbleText {

// The most characters of one name in the bubble.
inline constexpr qsizetype NameLimit = 200;

// A stored name (or address) as one line of the bubble: at most NameLimit
// characters, control characters as blanks, no bidirectional controls,
// blanks trimmed off both ends.
QString Line(const std::string& stored);

// The body for these lines: at most `shown` of them, then "and N more";
// escaped for the body markup. With lines from Line it holds at most
// `shown` + 1 lines of at most NameLimit + 1 characters before escaping.
QString Body(const QStringList& lines, int shown);

} // namespace BubbleText
