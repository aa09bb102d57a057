/*
 * Reads and writes INI files as a custom QSettings format in which a value taken from the file
 * goes back as the bytes it was read as. On reading, the file is cut into logical lines, section
 * and value names are unescaped and joined into "/"-separated keys, and the values go into the map
 * undecoded, except those that would not stand alone when rewritten. IniValueText decodes such a
 * value when a caller asks for its text. On writing, keys are grouped by their first step, raw
 * values are copied, and others are escaped. The map holds only values, so comments and the order
 * of the lines do not survive a rewrite.
 */
#include "platform/IniText.h"

#include "platform/AsciiText.h"

#include <QIODevice>
#include <QMap>
#include <QStringDecoder>
#include <QStringList>

#include <string_view>

namespace {

bool IsHexDigit(char16_t ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

// The -1 for anything but a hex digit lets the unescaping code test and convert a digit with one
// call.
int HexValue(char ch) {
    if (ch >= '0' && ch <= '9') {
        return ch - '0';
    }
    if (ch >= 'a' && ch <= 'f') {
        return ch - 'a' + 10;
    }
    if (ch >= 'A' && ch <= 'F') {
        return ch - 'A' + 10;
    }
    return -1;
}

// UTF-8 to text, a byte-order mark included: QString::fromUtf8 would drop
// one at the start of each piece.
QString DecodeUtf8(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

bool IsBlank(char ch) {
    return ch == ' ' || ch == '\t';
}

// The result is a view into the caller's bytes, which must outlive it.
QByteArrayView Trimmed(QByteArrayView bytes) {
    auto isSpace = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; };
    while (!bytes.isEmpty() && isSpace(bytes.front())) {
        bytes = bytes.sliced(1);
    }
    while (!bytes.isEmpty() && isSpace(bytes.back())) {
        bytes.chop(1);
    }
    return bytes;
}

bool EqualsIgnoringCase(QByteArrayView bytes, std::string_view name) {
    return AsciiText::EqualsNoCase(std::string_view(bytes.data(), size_t(bytes.size())), name);
}

// The number has no leading zeros and no fixed length (U+0001 gives "\x1"), so a hex digit written
// after it would be read as part of it. EscapeChars guards against that with escapeNextIfHexDigit.
void AppendHexEscape(QByteArray& out, char16_t ch) {
    out += "\\x";
    out += QByteArray::number(static_cast<uint>(ch), 16);
}

// Value names: letters, digits, '_', '-' and '.' stand as they are, '/'
// (a group step) becomes '\', anything else %XX or %UXXXX.
QByteArray EscapeIniKey(const QString& key) {
    static const char digits[] = "0123456789ABCDEF";
    QByteArray out;
    // Goes by UTF-16 units: U+00E9 gives "%E9", U+20AC gives "%U20AC", and a character beyond
    // U+FFFF gives two %U escapes, one for each surrogate. A real backslash in a name becomes
    // "%5C", so it cannot be mistaken for a group step.
    for (const QChar qch : key) {
        char16_t ch = qch.unicode();
        if (ch == '/') {
            out += '\\';
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                   (ch >= '0' && ch <= '9') || ch == '_' || ch == '-' || ch == '.') {
            out += static_cast<char>(ch);
        } else if (ch <= 0xFF) {
            out += '%';
            out += digits[ch / 16];
            out += digits[ch % 16];
        } else {
            out += "%U";
            char code[4];
            // Filled from the right, because the remainder yields the lowest digit first.
            for (int i = 3; i >= 0; --i) {
                code[i] = digits[ch % 16];
                ch = static_cast<char16_t>(ch / 16);
            }
            out.append(code, 4);
        }
    }
    return out;
}

// Undoes EscapeIniKey. It also accepts raw UTF-8 in names, and takes a '%' that starts no complete
// escape as a plain character.
QString UnescapeIniKey(QByteArrayView key) {
    QString out;
    qsizetype i = 0;
    while (i < key.size()) {
        const char ch = key[i];
        if (ch == '\\') {
            out += u'/';
            ++i;
            continue;
        }
        if (ch == '%' && i + 1 < key.size()) {
            // 'U' is no hex digit, so "%U" cannot be confused with the two-digit form.
            const bool wide = key[i + 1] == 'U';
            const qsizetype first = i + (wide ? 2 : 1);
            const qsizetype count = wide ? 4 : 2;
            if (first + count <= key.size()) {
                int code = 0;
                bool valid = true;
                for (qsizetype k = first; k < first + count && valid; ++k) {
                    const int digit = HexValue(key[k]);
                    valid = digit >= 0;
                    // After a bad digit `code` is meaningless, but `valid` ends the loop and keeps
                    // it from being used.
                    code = code * 16 + digit;
                }
                if (valid) {
                    out += QChar(static_cast<char16_t>(code));
                    i = first + count;
                    continue;
                }
            }
            // Only the '%' is consumed; what follows is read afresh, so "5%zz" stays "5%zz".
            out += u'%';
            ++i;
            continue;
        }
        // The plain bytes are decoded as one run, so that a multi-byte UTF-8 character is not
        // split. Both stop characters are ASCII and cannot occur inside such a character.
        qsizetype end = i + 1;
        while (end < key.size() && key[end] != '\\' && key[end] != '%') {
            ++end;
        }
        out += DecodeUtf8(key.sliced(i, end - i));
        i = end;
    }
    return out;
}

// "a//b/" and "/a/b" name the value "a/b"; an empty name names nothing.
QString NormalizedKey(const QString& key) {
    return key.split(u'/', Qt::SkipEmptyParts).join(u'/');
}

// One logical line of the file. A line goes on past a line break inside
// quotes or after a backslash; ';' outside quotes starts a comment.
struct IniLine {
    qsizetype Start = 0;
    // Leaves out the line break or trailing comment that ended the line, but may include blanks at
    // its end.
    qsizetype Length = 0;
    // Counted from the start of the data, like Start, not from the line; -1 when the line has no
    // '=' outside quotes.
    qsizetype EqualsPos = -1;
};

// Finds the next logical line from `pos` on and moves `pos` to where it stopped. The break or ';'
// that ends a line is left for the next call, which skips it as leading space or as a comment
// line: for "a=1 ; note", the first call gives "a=1 " and the second starts at ';'. False means
// the data is used up, as a line found before that has at least one byte.
bool NextIniLine(QByteArrayView data, qsizetype& pos, IniLine& line) {
    const qsizetype size = data.size();
    auto isSpace = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; };
    bool inQuotes = false;
    line = IniLine{};

    qsizetype start = pos;
    while (start < size && isSpace(data[start])) {
        ++start;
    }
    qsizetype i = start;
    while (i < size) {
        const char ch = data[i++];
        if (ch == '=') {
            // Only the first '=' separates name and value, so "a=b=c" has the value "b=c".
            if (!inQuotes && line.EqualsPos < 0) {
                line.EqualsPos = i - 1;
            }
        } else if (ch == '\n' || ch == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                break;
            }
        } else if (ch == '\\') {
            if (i >= size) {
                break;
            }
            // The byte after a backslash is taken without a look at its meaning: an escaped quote
            // does not toggle inQuotes, an escaped ';' starts no comment, and an escaped line
            // break does not end the line.
            const char next = data[i++];
            if (i < size) {
                const char after = data[i];
                // The two bytes of a CR LF pair are one line break; left in place, the second
                // would end the line that the backslash continues.
                if ((next == '\n' && after == '\r') || (next == '\r' && after == '\n')) {
                    ++i;
                }
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else if (ch == ';') {
            if (i == start + 1) {
                // A comment line: skip it and the blank space after it.
                while (i < size && data[i] != '\n' && data[i] != '\r') {
                    ++i;
                }
                while (i < size && isSpace(data[i])) {
                    ++i;
                }
                start = i;
            } else if (!inQuotes) {
                --i;
                break;
            }
        }
    }
    pos = i;
    line.Start = start;
    line.Length = i - start;
    return line.Length > 0;
}

// Whether `raw`, written back after its name, is again exactly one value.
// A value cut off by the end of the file (inside quotes, after a
// backslash) would swallow the lines written after it; such a value goes
// back as the text it reads as.
bool KeepsItsExtent(QByteArrayView raw) {
    // The section line after the value is the bait. For the raw value 1 the line found is "x=1",
    // of length 3, which is 1 plus 2 for "x=". An open quote, or a backslash at the end, pulls
    // "[x]" into the line and makes it longer.
    const QByteArray probe = "x=" + raw.toByteArray() + "\n[x]\n";
    qsizetype pos = 0;
    IniLine line;
    return NextIniLine(probe, pos, line) && line.Start == 0 && line.EqualsPos == 1 &&
           line.Length == raw.size() + 2;
}

// `bytesOnly`: every character beyond ASCII is escaped, as Qt's format
// does for the bytes of "@ByteArray(...)".
QByteArray EscapeChars(const QString& source, bool bytesOnly) {
    QByteArray out;
    bool needsQuotes = false;
    bool escapeNextIfHexDigit = false; // "\x4" followed by "1" would read as "\x41"
    for (qsizetype i = 0; i < source.size(); ++i) {
        const char16_t ch = source.at(i).unicode();
        // Unquoted, a ';' would start a comment when the line is read again, and a ',' would
        // separate list items in Qt's format.
        if (ch == ';' || ch == ',' || ch == '=') {
            needsQuotes = true;
        }
        // The flag stays set here, since this escape is open-ended too: U+0001 followed by "ab"
        // becomes "\x1\x61\x62".
        if (escapeNextIfHexDigit && IsHexDigit(ch)) {
            AppendHexEscape(out, ch);
            continue;
        }
        escapeNextIfHexDigit = false;
        switch (ch) {
        case '\0':
            // Reads back as an octal escape, which would take in digits that follow; the flag
            // covers those as well.
            out += "\\0";
            escapeNextIfHexDigit = true;
            break;
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\v':
            out += "\\v";
            break;
        case '"':
        case '\\':
            out += '\\';
            out += static_cast<char>(ch);
            break;
        default:
            if (ch <= 0x1F || ch == 0x7F) {
                AppendHexEscape(out, ch);
                escapeNextIfHexDigit = true;
            } else if (ch < 0x80) {
                out += static_cast<char>(ch);
            } else if (bytesOnly) {
                AppendHexEscape(out, ch);
                escapeNextIfHexDigit = true;
            } else if (QChar::isHighSurrogate(ch) && i + 1 < source.size() &&
                       source.at(i + 1).isLowSurrogate()) {
                // Both halves of a surrogate pair must be converted together, as neither can be
                // encoded alone; the extra step of `i` passes over the second.
                out += QStringView(source).sliced(i, 2).toUtf8();
                ++i;
            } else if (QChar::isSurrogate(ch) || ch == 0xFEFF) {
                // Not encodable as UTF-8, or dropped by readers that take it
                // for a byte-order mark; the escape keeps it exact.
                AppendHexEscape(out, ch);
                escapeNextIfHexDigit = true;
            } else {
                out += QStringView(source).sliced(i, 1).toUtf8();
            }
        }
    }
    // UnescapeIniValue cuts blanks at the ends of unquoted text. Spaces are the only ones to check
    // for here, because a tab has already become "\t".
    if (needsQuotes || (!out.isEmpty() && (out.front() == ' ' || out.back() == ' '))) {
        out.prepend('"');
        out.append('"');
    }
    return out;
}

// A value as the file holds it: a value read from the file as it was, a
// text escaped. Bytes and lists only come from Qt's own INI format when it
// read this file in the same process; they go back in that format's form.
QByteArray ValueBytes(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<IniRawValue>()) {
        return value.value<IniRawValue>().Bytes;
    }
    if (value.metaType() == QMetaType::fromType<QByteArray>()) {
        const QByteArray bytes = value.toByteArray();
        // Latin-1 maps each byte to the character of the same number, so byte 0xE9 goes out as
        // "\xe9" and none is lost to text decoding.
        return EscapeChars(QStringLiteral("@ByteArray(") + QString::fromLatin1(bytes) + u')', true);
    }
    if (value.metaType() == QMetaType::fromType<QStringList>()) {
        const QStringList items = value.toStringList();
        if (items.isEmpty()) {
            // An empty list has no item to write, and an empty value would read as an empty text.
            // Qt reads this form as an invalid QVariant, whose toStringList() is empty.
            return "@Invalid()";
        }
        QByteArray out;
        for (const QString& item : items) {
            if (!out.isEmpty()) {
                out += ", ";
            }
            // Items are escaped one by one, so a comma inside an item ends up in quotes, apart
            // from the separators.
            out += EscapeIniValue(item);
        }
        return out;
    }
    return EscapeIniValue(value.toString());
}

} // namespace

// "@x" goes out as "@@x", and UnescapeIniValue takes one "@" off again.
QByteArray EscapeIniValue(const QString& text) {
    // A leading "@" marks a typed value in Qt's format; doubling it keeps
    // the text plain for any reader of that format.
    return EscapeChars(text.startsWith(u'@') ? u'@' + text : text, false);
}

// Turns the raw bytes after '=' into text. Commas have no special meaning here, so an unquoted "a,
// b" stays one text and is not split into a list.
QString UnescapeIniValue(QByteArrayView raw) {
    QString text;
    const qsizetype size = raw.size();
    qsizetype i = 0;
    bool inQuotes = false;
    // Set by the first quote and never cleared: a value with quotes anywhere keeps the blanks at
    // its end, apart from those skipped right after a closing quote.
    bool quoted = false;
    // Blanks at the end are cut, except those that came from escapes.
    qsizetype chopLimit = 0;
    auto skipBlanks = [&] {
        while (i < size && IsBlank(raw[i])) {
            ++i;
        }
    };

    skipBlanks();
    while (i < size) {
        const char ch = raw[i];
        if (ch == '\\') {
            ++i;
            if (i >= size) {
                break;
            }
            const char code = raw[i++];
            switch (code) {
            case 'a':
                text += u'\a';
                break;
            case 'b':
                text += u'\b';
                break;
            case 'f':
                text += u'\f';
                break;
            case 'n':
                text += u'\n';
                break;
            case 'r':
                text += u'\r';
                break;
            case 't':
                text += u'\t';
                break;
            case 'v':
                text += u'\v';
                break;
            case '"':
            case '?':
            case '\'':
            case '\\':
                text += QLatin1Char(code);
                break;
            case 'x':
                if (i < size && HexValue(raw[i]) >= 0) {
                    char16_t value = 0;
                    while (i < size && HexValue(raw[i]) >= 0) {
                        // Takes as many hex digits as follow and keeps the low 16 bits: "\x12345"
                        // gives U+2345.
                        value = static_cast<char16_t>((value << 4) + HexValue(raw[i]));
                        ++i;
                    }
                    text += QChar(value);
                }
                break;
            case '\n':
            case '\r':
                // A line continued on the next one.
                if (i < size && (raw[i] == '\n' || raw[i] == '\r') && raw[i] != code) {
                    ++i;
                }
                break;
            default:
                if (code >= '0' && code <= '7') {
                    char16_t value = static_cast<char16_t>(code - '0');
                    while (i < size && raw[i] >= '0' && raw[i] <= '7') {
                        // Octal in the same open-ended way: "\101" is 1*64 + 0*8 + 1 = 65, the
                        // letter A.
                        value = static_cast<char16_t>((value << 3) + (raw[i] - '0'));
                        ++i;
                    }
                    text += QChar(value);
                }
                // any other escaped character is dropped
                break;
            }
            // Whatever is in the text by now survives the cut at the end: in "a\t" followed by two
            // spaces, the tab stays and the spaces go.
            chopLimit = text.size();
        } else if (ch == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                // Blanks after a closing quote are dropped even when more text follows, so "a" in
                // quotes, a space and b read as "ab".
                skipBlanks();
                chopLimit = text.size();
            }
        } else {
            qsizetype end = i + 1;
            while (end < size && raw[end] != '\\' && raw[end] != '"') {
                ++end;
            }
            text += DecodeUtf8(raw.sliced(i, end - i));
            i = end;
        }
    }
    if (!quoted) {
        qsizetype keep = text.size();
        while (keep > chopLimit && (text.at(keep - 1) == u' ' || text.at(keep - 1) == u'\t')) {
            --keep;
        }
        text.truncate(keep);
    }
    // "@@" stands for a text beginning with "@"; Qt's own writer puts a
    // text holding a NUL character in "@String(...)".
    if (text.startsWith(u"@@")) {
        text.remove(0, 1);
    } else if (text.startsWith(u"@String(") && text.endsWith(u')')) {
        // 8 is the length of "@String(" and 9 counts the ")" too: "@String(ab)" has 11 characters,
        // which leaves 2 from position 8.
        text = text.sliced(8, text.size() - 9);
    }
    return text;
}

// Gives the text of a value read raw from the file or set as a QString. Anything else, an invalid
// QVariant included, gives nullopt, so a caller can tell "no text" from an empty text.
std::optional<QString> IniValueText(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<IniRawValue>()) {
        return UnescapeIniValue(value.value<IniRawValue>().Bytes);
    }
    if (value.metaType() == QMetaType::fromType<QString>()) {
        return value.toString();
    }
    return std::nullopt;
}

bool ReadIniFile(QIODevice& device, QSettings::SettingsMap& map) {
    const QByteArray bytes = device.readAll();
    const QByteArrayView data(bytes);
    // A UTF-8 byte-order mark would otherwise become part of the first name or hide the first '['.
    // WriteIniFile does not put it back.
    qsizetype pos = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    QString section; // empty for [General], else "name/"
    IniLine line;
    while (NextIniLine(data, pos, line)) {
        const QByteArrayView text = data.sliced(line.Start, line.Length);
        // front() needs a byte to look at, which NextIniLine ensures by returning true only for a
        // line that is not empty.
        if (text.front() == '[') {
            const qsizetype close = text.indexOf(']');
            // Without a closing bracket the rest of the line is the name; with one, whatever
            // follows it on the line is ignored.
            const QByteArrayView name =
                Trimmed(close < 0 ? text.sliced(1) : text.sliced(1, close - 1));
            if (EqualsIgnoringCase(name, "general")) {
                section.clear();
            } else if (EqualsIgnoringCase(name, "%general")) {
                // The counterpart of the "[%General]" that WriteIniFile writes for a group of that
                // name. UnescapeIniKey would keep the '%', as "Ge" is no hex number, and the group
                // would come back renamed.
                section = QString::fromLatin1(name.sliced(1)) + u'/';
            } else {
                section = UnescapeIniKey(name) + u'/';
            }
            continue;
        }
        if (line.EqualsPos < 0) {
            continue; // neither section nor value: skipped
        }
        const QByteArrayView name = Trimmed(data.sliced(line.Start, line.EqualsPos - line.Start));
        // Under "[a]", the line "b\c=1" gets the key "a/b/c".
        const QString key = NormalizedKey(section + UnescapeIniKey(name));
        if (key.isEmpty()) {
            continue;
        }
        const qsizetype valueStart = line.EqualsPos + 1;
        // Blanks after the '=' belong to the raw value and are written back, while those before it
        // are trimmed with the name: "a = 1" becomes "a= 1".
        const QByteArrayView raw = data.sliced(valueStart, line.Start + line.Length - valueStart);
        if (KeepsItsExtent(raw)) {
            // A name that occurs twice keeps its last value, since insert replaces the earlier
            // one.
            map.insert(key, QVariant::fromValue(IniRawValue{raw.toByteArray()}));
        } else {
            map.insert(key, UnescapeIniValue(raw));
        }
    }
    // No line counts as a syntax error: what cannot be used is skipped, and the rest still loads.
    return true;
}

bool WriteIniFile(QIODevice& device, const QSettings::SettingsMap& map) {
    QMap<QString, QList<QPair<QString, QVariant>>> sections;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QString& key = it.key();
        // Only the first step becomes the section: "a/b/c" goes under "[a]" as "b\c", which
        // ReadIniFile joins to the same key.
        const qsizetype slash = key.indexOf(u'/');
        if (slash < 0) {
            sections[QString()].append({key, it.value()});
        } else {
            sections[key.left(slash)].append({key.mid(slash + 1), it.value()});
        }
    }

    QByteArray out;
    // QMap sorts by name and the empty one comes first, so values without a group lead the file
    // under "[General]".
    for (auto section = sections.cbegin(); section != sections.cend(); ++section) {
        if (!out.isEmpty()) {
            out += '\n';
        }
        const QByteArray name = EscapeIniKey(section.key());
        if (name.isEmpty()) {
            out += "[General]\n";
        } else if (EqualsIgnoringCase(name, "general")) {
            out += "[%" + name + "]\n"; // a group named like the top level
        } else {
            out += '[' + name + "]\n";
        }
        for (const auto& [key, value] : section.value()) {
            out += EscapeIniKey(key);
            out += '=';
            out += ValueBytes(value);
            out += '\n';
        }
    }
    // A short write counts as a failure too, not just an error result.
    return device.write(out) == out.size();
}

QSettings::Format IniTextFormat() {
    // registerFormat hands out one of a small fixed number of custom formats per call, so the
    // static registers once and gives later callers the same one. Keys are case-sensitive: "Name"
    // and "name" are two values.
    static const QSettings::Format format = QSettings::registerFormat(
        QStringLiteral("conf"), ReadIniFile, WriteIniFile, Qt::CaseSensitive);
    return format;
}
