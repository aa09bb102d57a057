#include "topics/TopicRules.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// A change that adds no more than this many bytes in one place is an edit
// in place, as the change test's own length tolerance has it.
constexpr size_t AddedBytesLimit = 5;

// Page texts are bytes in the page's own encoding: read as UTF-8 when they
// are that, byte for byte otherwise, so that every byte comes back as it was.
struct Decoded {
    QString Text;
    bool Utf8 = false;
};

Decoded Decode(std::string_view bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    Decoded decoded;
    decoded.Text = decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    decoded.Utf8 = !decoder.hasError();
    if (!decoded.Utf8) {
        decoded.Text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    return decoded;
}

std::string Encode(const Decoded& decoded) {
    const QByteArray bytes = decoded.Utf8 ? decoded.Text.toUtf8() : decoded.Text.toLatin1();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// Bytes of a new text are taken from the old one when they lie in a run of
// Shingle bytes that the old text also has somewhere.
constexpr size_t Shingle = 8;
// Past this many bytes between the texts' common start and end, the change
// is told without looking closer: sorting the old text's runs would cost
// the tick too much.
constexpr size_t MaxComparedBytes = size_t{512} << 10;

uint64_t RunAt(std::string_view text, size_t at) {
    uint64_t run = 0;
    std::memcpy(&run, text.data() + at, Shingle);
    return run;
}

// Whether newText holds a passage of more than AddedBytesLimit bytes that
// oldText does not: removed passages leave nothing behind (the bytes on both
// sides of a cut are the old text's own), an edit in place leaves only its
// few new bytes, and a new post leaves its text.
bool AddsText(std::string_view newText, std::string_view oldText) {
    size_t prefix = 0;
    const size_t shorter = std::min(newText.size(), oldText.size());
    while (prefix < shorter && newText[prefix] == oldText[prefix]) {
        ++prefix;
    }
    size_t suffix = 0;
    while (suffix < shorter - prefix &&
           newText[newText.size() - 1 - suffix] == oldText[oldText.size() - 1 - suffix]) {
        ++suffix;
    }
    const size_t newEnd = newText.size() - suffix;
    if (newEnd - prefix <= AddedBytesLimit) {
        return false;
    }
    if (newEnd - prefix > MaxComparedBytes || oldText.size() - suffix - prefix > MaxComparedBytes) {
        return true;
    }
    // The changed middles with the bytes that a run across their edges
    // reaches into.
    const size_t from = prefix >= Shingle - 1 ? prefix - (Shingle - 1) : 0;
    const std::string_view oldPart = oldText.substr(
        from, std::min(oldText.size(), oldText.size() - suffix + Shingle - 1) - from);
    const std::string_view newPart =
        newText.substr(from, std::min(newText.size(), newEnd + Shingle - 1) - from);
    std::vector<uint64_t> runs;
    if (oldPart.size() >= Shingle) {
        runs.reserve(oldPart.size() - Shingle + 1);
        for (size_t i = 0; i + Shingle <= oldPart.size(); ++i) {
            runs.push_back(RunAt(oldPart, i));
        }
        std::sort(runs.begin(), runs.end());
    }
    // Walks the new middle: `covered` is where the last common run ends.
    size_t covered = 0;
    size_t uncovered = 0;
    for (size_t at = 0; at < newPart.size(); ++at) {
        if (at + Shingle <= newPart.size() &&
            std::binary_search(runs.begin(), runs.end(), RunAt(newPart, at))) {
            covered = at + Shingle;
        }
        const size_t position = from + at;
        if (position < prefix || position >= newEnd) {
            continue; // context, not changed
        }
        if (at < covered) {
            uncovered = 0;
        } else if (++uncovered > AddedBytesLimit) {
            return true;
        }
    }
    return false;
}

} // namespace

std::shared_ptr<const TopicRules> TopicRules::Make(const TopicOptions& options) {
    if (options.IsDefault() || !options.Problem().empty()) {
        return nullptr;
    }
    return std::make_shared<const TopicRules>(options);
}

TopicRules::TopicRules(TopicOptions opts) : options(std::move(opts)) {
    if (options.IgnorePattern.empty()) {
        return;
    }
    const QString text = QString::fromUtf8(options.IgnorePattern);
    pattern = QRegularExpression(options.PatternIsRegex ? text : QRegularExpression::escape(text),
                                 QRegularExpression::CaseInsensitiveOption |
                                     QRegularExpression::UseUnicodePropertiesOption);
    pattern.optimize();
}

void TopicRules::Filter(std::string& text) const {
    if (options.IgnoreNumbers) {
        text.erase(
            std::remove_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }),
            text.end());
    }
    if (!options.IgnorePattern.empty() && pattern.isValid()) {
        Decoded decoded = Decode(text);
        // The parts between the matches, gathered in one pass: removing
        // matches one by one would move the rest of the page each time.
        QString kept;
        qsizetype from = 0;
        // The text is well-formed UTF-16, made just above: no need to check
        // it again at every match.
        QRegularExpressionMatchIterator matches =
            pattern.globalMatch(decoded.Text, 0, QRegularExpression::NormalMatch,
                                QRegularExpression::DontCheckSubjectStringMatchOption);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            if (match.capturedLength() == 0) {
                continue;
            }
            if (kept.isNull()) {
                kept.reserve(decoded.Text.size());
            }
            kept.append(QStringView(decoded.Text).mid(from, match.capturedStart() - from));
            from = match.capturedEnd();
        }
        if (!kept.isNull() || from > 0) {
            kept.append(QStringView(decoded.Text).mid(from));
            decoded.Text = std::move(kept);
            text = Encode(decoded);
        }
    }
}

bool TopicRules::Alerts(const std::string& newText, const std::string& oldText) const {
    switch (options.Alert) {
    case AlertWhen::PageChanges:
        return true;
    case AlertWhen::TextAdded:
        return AddsText(newText, oldText);
    case AlertWhen::TextAppears: {
        const QString phrase = QString::fromUtf8(options.Phrase).trimmed();
        if (phrase.isEmpty()) {
            return false;
        }
        return Decode(newText).Text.count(phrase, Qt::CaseInsensitive) >
               Decode(oldText).Text.count(phrase, Qt::CaseInsensitive);
    }
    }
    return true;
}

int32_t TopicRules::IntervalTicks(int32_t tickMs) const {
    if (options.IntervalMinutes <= 0 || tickMs <= 0) {
        return 0;
    }
    return static_cast<int32_t>(int64_t{options.IntervalMinutes} * 60000 / tickMs);
}
