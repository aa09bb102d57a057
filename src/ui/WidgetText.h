#pragma once

#include <QString>

#include <string>

// Byte strings meet the widgets here and nowhere else. Names, descriptions
// and addresses are kept as bytes; the widgets show them as UTF-8, the
// locale's encoding on these systems, so text typed in any script comes back
// unchanged.
QString FromBytes(const std::string& bytes);
std::string ToBytes(const QString& text);

// The most characters of one field a window shows. A field read from a data
// file can be megabytes long; every layout and paint of it would be paid in
// full, so buttons, hints, bubbles and boxes show a prefix. The stored field
// stays whole.
inline constexpr qsizetype ShownTextLimit = 2048;

// At most `limit` characters of a field, an ellipsis after a cut one; only
// the prefix is decoded. A surrogate pair is never split.
QString BoundedText(const std::string& bytes, qsizetype limit = ShownTextLimit);
QString BoundedText(const QString& text, qsizetype limit = ShownTextLimit);

// The form in which a field from a topic, a page, a server, a file name or
// the command line is shown: bounded as above, and without the
// bidirectional embeddings, overrides and isolates (U+202A..U+202E,
// U+2066..U+2069), which could show the text to the user reversed. Show it
// as plain text (Qt::PlainText), never as markup.
QString ShownText(const std::string& bytes, qsizetype limit = ShownTextLimit);
QString ShownText(const QString& text, qsizetype limit = ShownTextLimit);

// Whether a character reorders the text around it.
bool IsBidiControl(char16_t c);
