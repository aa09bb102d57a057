/*
 * Checks a topic's options and turns them into "key=value" lines and back. FromText starts from
 * the defaults and hands each line to ReadLine, which judges that line alone; Problem then judges
 * the fields together, so the lines may come in any order. ReadLine and ToText must agree on keys
 * and values, so a new option needs a branch in both.
 */
#include "topics/TopicOptions.h"

#include "topics/TextChecks.h"

#include <QRegularExpression>
#include <QString>

#include <charconv>

namespace {

// Indexed by the value of AlertWhen in both directions: ToText casts the enum to an index and
// ReadLine casts the index back. The order must match the enum's, and a new enumerator needs its
// name here.
constexpr std::string_view AlertNames[] = {"changes", "added", "appears"};

using TextChecks::Chars;
using TextChecks::HasControl;

void Say(std::string* why, std::string text) {
    if (why != nullptr) {
        *why = std::move(text);
    }
}

} // namespace

std::string TopicOptions::Problem() const {
    // Only this alert needs a phrase, and one of nothing but blanks counts as none.
    if (Alert == AlertWhen::TextAppears && Phrase.find_first_not_of(' ') == std::string::npos) {
        return "give the text whose appearance is to be told";
    }
    // The phrase has to fit on one line because ToText writes it without escaping and FromText
    // splits at line breaks.
    if (Chars(Phrase) > MaxPhraseChars || HasControl(Phrase) || !TextChecks::IsUtf8Text(Phrase)) {
        return "the text to look for must be one line of at most " +
               std::to_string(MaxPhraseChars) + " characters";
    }
    if (Chars(IgnorePattern) > MaxPatternChars || HasControl(IgnorePattern) ||
        !TextChecks::IsUtf8Text(IgnorePattern)) {
        return "the text to ignore must be one line of at most " + std::to_string(MaxPatternChars) +
               " characters";
    }
    if (PatternIsRegex && !IgnorePattern.empty()) {
        const QRegularExpression expression(QString::fromUtf8(IgnorePattern));
        if (!expression.isValid()) {
            // Qt counts the offset from 0, the message from 1.
            return "the text to ignore is not a valid regular expression: " +
                   expression.errorString().toStdString() + " at character " +
                   std::to_string(expression.patternErrorOffset() + 1);
        }
    }
    if (IntervalMinutes != 0 &&
        (IntervalMinutes < MinIntervalMinutes || IntervalMinutes > MaxIntervalMinutes)) {
        return "the interval must be from " + std::to_string(MinIntervalMinutes) + " minute to " +
               std::to_string(MaxIntervalMinutes) + " minutes (one day)";
    }
    return {};
}

std::string TopicOptions::ToText() const {
    std::string text;
    if (Alert != AlertWhen::PageChanges) {
        text += "alert=" + std::string(AlertNames[static_cast<size_t>(Alert)]) + "\n";
    }
    if (!Phrase.empty()) {
        text += "phrase=" + Phrase + "\n";
    }
    if (IgnoreNumbers) {
        text += "ignore-numbers=yes\n";
    }
    if (!IgnorePattern.empty()) {
        text += "ignore=" + IgnorePattern + "\n";
    }
    if (PatternIsRegex) {
        text += "ignore-regex=yes\n";
    }
    // 0 has to stay unwritten: ReadLine takes 1 to 1440 only, so "interval=0" would make FromText
    // refuse the whole text.
    if (IntervalMinutes != 0) {
        text += "interval=" + std::to_string(IntervalMinutes) + "\n";
    }
    return text;
}

bool TopicOptions::ReadLine(std::string_view line, TopicOptions& options, std::string* why) {
    // The first '=' ends the key, so a value may hold more of them: "ignore=a=b" sets the pattern
    // to "a=b".
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        Say(why, "not a \"key=value\" line");
        return false;
    }
    const std::string_view key = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    // Leaves the field as it was when the value is neither word.
    const auto yes = [&](bool& field) {
        if (value != "yes" && value != "no") {
            Say(why, std::string(key) + " must be yes or no");
            return false;
        }
        field = value == "yes";
        return true;
    };
    if (key == "alert") {
        for (size_t i = 0; i < std::size(AlertNames); ++i) {
            if (value == AlertNames[i]) {
                options.Alert = static_cast<AlertWhen>(i);
                return true;
            }
        }
        Say(why, "alert must be changes, added or appears");
        return false;
    }
    if (key == "phrase") {
        options.Phrase = value;
        return true;
    }
    if (key == "ignore-numbers") {
        return yes(options.IgnoreNumbers);
    }
    if (key == "ignore") {
        options.IgnorePattern = value;
        return true;
    }
    if (key == "ignore-regex") {
        return yes(options.PatternIsRegex);
    }
    if (key == "interval") {
        int32_t minutes = 0;
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), minutes);
        // from_chars stops at the first character that is no digit, so "30m" yields 30 without an
        // error; comparing `end` with the end of the value is what refuses it.
        if (error != std::errc{} || end != value.data() + value.size() || value.empty() ||
            minutes < MinIntervalMinutes || minutes > MaxIntervalMinutes) {
            Say(why, "interval must be a number of minutes from " +
                         std::to_string(MinIntervalMinutes) + " to " +
                         std::to_string(MaxIntervalMinutes));
            return false;
        }
        options.IntervalMinutes = minutes;
        return true;
    }
    // The key is cut to 40 bytes to keep the message short whatever the line holds.
    Say(why, "unknown option \"" + std::string(key.substr(0, 40)) + "\"");
    return false;
}

std::optional<TopicOptions> TopicOptions::FromText(std::string_view text, std::string* why) {
    TopicOptions options;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        // Without a line break `end` is npos and substr takes all that is left, so the last line
        // needs no line end.
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            continue;
        }
        // A key that comes twice is no error here: the later line overwrites the earlier one.
        if (!ReadLine(line, options, why)) {
            return std::nullopt;
        }
    }
    // Waits for the last line, since "alert=appears" may stand before its "phrase=".
    std::string problem = options.Problem();
    if (!problem.empty()) {
        Say(why, std::move(problem));
        return std::nullopt;
    }
    return options;
}
