#pragma once

#include "topics/TopicOptions.h"

#include <QRegularExpression>

#include <cstdint>
#include <memory>
#include <string>

// A topic's options made ready for its checks. Immutable once made, so a
// fetch thread may use it while the table's thread replaces the topic's
// rules with new ones.
class TopicRules {
public:
    // Null for options that are all defaults (and for options with a
    // Problem, which the dialog and the readers refuse): such a topic is
    // checked as one without rules, at no cost.
    static std::shared_ptr<const TopicRules> Make(const TopicOptions& options);

    explicit TopicRules(TopicOptions options);

    const TopicOptions& Options() const { return options; }

    // Takes out of a page's stripped text what does not count: digits with
    // IgnoreNumbers, and every passage that matches IgnorePattern. A regular
    // expression's match is bounded by the engine's own limit on its work:
    // past it the passage stays.
    void Filter(std::string& text) const;
    // Whether filtering does anything at all.
    bool Filters() const { return options.IgnoreNumbers || !options.IgnorePattern.empty(); }

    // Whether a change that the change test found between the texts (both
    // filtered) turns the topic new.
    bool Alerts(const std::string& newText, const std::string& oldText) const;

    // The topic's interval in ticks of `tickMs`; 0 when it follows the
    // program's interval.
    int32_t IntervalTicks(int32_t tickMs) const;

private:
    TopicOptions options;
    QRegularExpression pattern; // IgnorePattern, plain text escaped
};
