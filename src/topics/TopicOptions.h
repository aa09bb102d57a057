#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// When a changed page turns its topic new.
enum class AlertWhen : uint8_t {
    PageChanges, // the change test alone (the default)
    TextAdded,   // the change added text: removals and small edits do not count
    TextAppears, // the phrase is on the page more often than before
};

// What the user set for one topic beyond its name, description and address.
// Every field defaults to the program's plain behaviour: a topic whose
// options are all defaults is checked exactly as one that has none.
// Texts are UTF-8.
struct TopicOptions {
    AlertWhen Alert = AlertWhen::PageChanges;
    // For TextAppears: a word or phrase, matched without regard to case.
    std::string Phrase;
    // Digits do not count for the change test.
    bool IgnoreNumbers = false;
    // Passages of the page that do not count: plain text (without regard to
    // case) or, with PatternIsRegex, a regular expression. Empty: none.
    std::string IgnorePattern;
    bool PatternIsRegex = false;
    // Minutes between checks; 0 is the program's interval.
    int32_t IntervalMinutes = 0;

    static constexpr int32_t MinIntervalMinutes = 1;
    static constexpr int32_t MaxIntervalMinutes = 24 * 60;
    static constexpr size_t MaxPhraseChars = 1000;
    static constexpr size_t MaxPatternChars = 1000;

    bool operator==(const TopicOptions&) const = default;
    bool IsDefault() const { return *this == TopicOptions{}; }

    // Empty when the options can be used; otherwise why not, in words for
    // the user ("the pattern is not a valid regular expression: ...").
    std::string Problem() const;

    // The text form: one "key=value" line per field that is not a default,
    // in a fixed order; empty for defaults. Keys: "alert" (changes, added,
    // appears), "phrase", "ignore-numbers" (yes), "ignore", "ignore-regex"
    // (yes), "interval" (minutes).
    std::string ToText() const;
    // Reads the text form; lines may end in "\r\n", and blank lines are
    // passed over. An unknown key, a value out of range or options with a
    // Problem give nullopt and, in `why`, the reason.
    static std::optional<TopicOptions> FromText(std::string_view text, std::string* why = nullptr);
    // One line of it ("key=value", without the line end) into `options`;
    // false with the reason in `why` when the line is not one.
    static bool ReadLine(std::string_view line, TopicOptions& options, std::string* why = nullptr);
};
