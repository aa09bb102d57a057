#include "ui/WidgetText.h"

#include <algorithm>

namespace {

const QChar Ellipsis(0x2026);

} // namespace

QString FromBytes(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

std::string ToBytes(const QString& text) {
    return text.toUtf8().toStdString();
}

QString BoundedText(const QString& text, qsizetype limit) {
    limit = std::max<qsizetype>(limit, 1);
    if (text.size() <= limit)
        return text;
    qsizetype cut = limit;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + Ellipsis;
}

QString BoundedText(const std::string& bytes, qsizetype limit) {
    limit = std::max<qsizetype>(limit, 1);
    // Every character takes at most four bytes and every byte at least a
    // third of a UTF-16 unit, so this prefix holds more than `limit` units
    // whenever the field is longer; the sequence it may split at its end is
    // cut off below.
    const size_t prefix = std::min(bytes.size(), size_t(limit) * 4);
    const QString decoded = QString::fromUtf8(bytes.data(), qsizetype(prefix));
    if (prefix < bytes.size() && decoded.size() <= limit)
        return decoded + Ellipsis; // not reached with UTF-8; kept honest anyway
    return BoundedText(decoded, limit);
}

bool IsBidiControl(char16_t c) {
    return (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

QString ShownText(const QString& text, qsizetype limit) {
    QString shown = BoundedText(text, limit);
    shown.removeIf([](QChar c) { return IsBidiControl(c.unicode()); });
    return shown;
}

QString ShownText(const std::string& bytes, qsizetype limit) {
    QString shown = BoundedText(bytes, limit);
    shown.removeIf([](QChar c) { return IsBidiControl(c.unicode()); });
    return shown;
}
