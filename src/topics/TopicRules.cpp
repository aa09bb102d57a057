#include "topics/TopicRules.h"

#include <QStringDecoder>

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace {

// A change that adds no more than this many bytes of words is an edit in
// place, as the change test's own length tolerance has it.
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

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

template <typename Each> void ForEachWord(std::string_view text, Each each) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i])) {
            ++i;
        }
        const size_t start = i;
        while (i < text.size() && !IsBlank(text[i])) {
            ++i;
        }
        if (i > start) {
            each(text.substr(start, i - start));
        }
    }
}

// The bytes of the words of newText that oldText does not have as often,
// counted up to `enough`.
size_t AddedWordBytes(std::string_view newText, std::string_view oldText, size_t enough) {
    std::unordered_map<std::string_view, uint32_t> old;
    old.reserve(oldText.size() / 6 + 1);
    ForEachWord(oldText, [&](std::string_view word) { ++old[word]; });
    size_t added = 0;
    ForEachWord(newText, [&](std::string_view word) {
        if (added > enough) {
            return;
        }
        const auto found = old.find(word);
        if (found != old.end() && found->second > 0) {
            --found->second;
        } else {
            added += word.size();
        }
    });
    return added;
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
        return AddedWordBytes(newText, oldText, AddedBytesLimit) > AddedBytesLimit;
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
