/*
 * Checks the options a topic can carry and the rules made from them. TopicOptions turns into lines
 * of key=value and back, and gives a reason when a value is refused. TopicRules::Make takes such
 * options and returns either null or an object that filters page text, decides whether a change is
 * worth an alert and converts the interval to ticks. Most of the tests run through tables of
 * cases, so a new case is usually one more entry.
 */
#include "topics/TopicOptions.h"
#include "topics/TopicRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TopicOptions, TextFormRoundTripsAndDefaultsAreEmpty) {
    EXPECT_EQ(TopicOptions{}.ToText(), "");
    EXPECT_TRUE(TopicOptions::FromText("")->IsDefault());

    // The phrase has an equals sign and letters outside ASCII in its value, and both must come
    // back unchanged. 1 and 1440 are the two ends of the permitted interval.
    const std::vector<TopicOptions> cases = {
        {.Alert = AlertWhen::TextAdded},
        {.Alert = AlertWhen::TextAppears, .Phrase = "Grüße, Welt = 2"},
        {.IgnoreNumbers = true, .IntervalMinutes = 1},
        {.IgnorePattern = "posted [0-9]+ minutes? ago",
         .PatternIsRegex = true,
         .IntervalMinutes = 1440},
        {.IgnorePattern = "users online"},
    };
    for (const TopicOptions& options : cases) {
        const std::string text = options.ToText();
        std::string why;
        const std::optional<TopicOptions> back = TopicOptions::FromText(text, &why);
        ASSERT_TRUE(back) << text << ": " << why;
        EXPECT_EQ(*back, options) << text;
    }
    // Line ends of other systems and blank lines are taken.
    EXPECT_EQ(TopicOptions::FromText("\r\nalert=added\r\n\r\ninterval=10\r\n"),
              (TopicOptions{.Alert = AlertWhen::TextAdded, .IntervalMinutes = 10}));
}

TEST(TopicOptions, BadOptionsAreRefusedWithTheirReason) {
    struct Case {
        std::string Text;
        std::string Reason; // a part of the reason given
    };
    // Some cases sit right at a bound or between two reasons: 1001 characters is one too many, a
    // phrase of blanks counts as none given, and "ten" fails as a number before any range applies.
    // A control character and bytes that are not UTF-8 share one reason.
    const std::vector<Case> cases = {
        {"colour=red\n", "unknown option \"colour\""},
        {"alert=sometimes\n", "alert must be changes, added or appears"},
        {"interval=0\n", "from 1 to 1440"},
        {"interval=-5\n", "from 1 to 1440"},
        {"interval=525600\n", "from 1 to 1440"},
        {"interval=ten\n", "number of minutes"},
        {"ignore-numbers=maybe\n", "yes or no"},
        {"just a line\n", "key=value"},
        {"alert=appears\n", "give the text"},
        {"alert=appears\nphrase=   \n", "give the text"},
        {"ignore=(unclosed\nignore-regex=yes\n",
         "not a valid regular expression: missing closing parenthesis at character"},
        {"ignore=" + std::string(1001, 'x') + "\n", "at most 1000 characters"},
        {"phrase=a\x01z\n", "one line"},
        {"ignore=\xff\xfe\n", "one line"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(TopicOptions::FromText(c.Text, &why)) << c.Text;
        EXPECT_NE(why.find(c.Reason), std::string::npos) << c.Text << " gave: " << why;
    }
    // The same text as plain text is no pattern at all, so nothing is wrong.
    EXPECT_EQ(TopicOptions{.IgnorePattern = "(unclosed"}.Problem(), "");
}

// Null stands for two things here, options that ask for nothing and options with a problem, so a
// caller cannot tell them apart by the result of Make. Problem gives the reason.
TEST(TopicRules, DefaultsAndUnusableOptionsMakeNoRules) {
    EXPECT_EQ(TopicRules::Make({}), nullptr);
    EXPECT_EQ(TopicRules::Make({.IntervalMinutes = 0}), nullptr);
    EXPECT_EQ(TopicRules::Make({.IgnorePattern = "(", .PatternIsRegex = true}), nullptr);
    EXPECT_NE(TopicRules::Make({.IgnoreNumbers = true}), nullptr);
}

TEST(TopicRules, FilterTakesOutWhatDoesNotCount) {
    struct Case {
        TopicOptions Options;
        std::string Text;
        std::string Filtered;
    };
    // Removal closes no gaps, so the blanks on both sides stay: "a users online b" becomes "a  b".
    // IgnoreNumbers takes digits only, which leaves the comma of 1,234 behind. In the combined
    // case "id=42;" first becomes "id=;" and only then fits the pattern. Case is ignored letter by
    // letter, so the SS in GRÜSSE does not match ß.
    const std::vector<Case> cases = {
        {{.IgnoreNumbers = true}, "Views: 1,234 Users online: 57", "Views: , Users online: "},
        {{.IgnorePattern = "USERS online"}, "a users online b Users Online c", "a  b  c"},
        // Plain text is taken literally, special characters and all.
        {{.IgnorePattern = "a.b"}, "a.b axb", " axb"},
        {{.IgnorePattern = "posted \\d+ (minute|hour)s? ago", .PatternIsRegex = true},
         "Hi posted 5 minutes ago. Yo posted 1 hour ago.",
         "Hi . Yo ."},
        // Both at once: digits go first.
        {{.IgnoreNumbers = true, .IgnorePattern = "id=;"}, "x id=42; y", "x  y"},
        // A page in UTF-8 is matched as such...
        {{.IgnorePattern = "grüße"}, "a GRÜSSE b Grüße c", "a GRÜSSE b  c"},
        // ... and bytes that are not UTF-8 come back as they were.
        {{.IgnorePattern = "cut"},
         std::string("\xe9t\xe9 cut \xff end"),
         std::string("\xe9t\xe9  \xff end")},
    };
    for (const Case& c : cases) {
        const auto rules = TopicRules::Make(c.Options);
        ASSERT_NE(rules, nullptr) << c.Options.ToText();
        std::string text = c.Text;
        rules->Filter(text);
        EXPECT_EQ(text, c.Filtered) << c.Options.ToText();
    }
}

TEST(TopicRules, CatastrophicPatternEndsAndLeavesTheText) {
    // Nested quantifiers against a long text that almost matches: the
    // engine's bound on its work ends the match, the page stays as it was.
    const auto rules = TopicRules::Make({.IgnorePattern = "(a+)+$", .PatternIsRegex = true});
    ASSERT_NE(rules, nullptr);
    // The run of a can be split among the nested groups in a number of ways that doubles with each
    // letter, and the final b keeps $ from matching after any of them.
    std::string text(200000, 'a');
    text += 'b';
    const std::string before = text;
    rules->Filter(text);
    // Filter works by taking text out, so a match that was wrongly accepted would show as a
    // shorter text.
    EXPECT_EQ(text.size(), before.size());
}

TEST(TopicRules, AlertWhenDecidesWhichChangesCount) {
    const std::string thread =
        "Thread: Hello. alice wrote: first post here. bob wrote: second one.";
    const std::string deleted = "Thread: Hello. alice wrote: first post here.";
    const std::string added = thread + " carol wrote: a third post with news.";
    const std::string edited = "Thread: Hello. alice wrote: first post here. bob wrote: second 1.";
    const std::string mention = thread + " dave wrote: ask Carol about it.";

    // Only IgnoreNumbers is set here, so Alert keeps its default and even a deletion counts as a
    // change.
    const auto always = TopicRules::Make({.IgnoreNumbers = true});
    const auto whenAdded = TopicRules::Make({.Alert = AlertWhen::TextAdded});
    const auto whenCarol = TopicRules::Make({.Alert = AlertWhen::TextAppears, .Phrase = "CAROL"});
    struct Case {
        // Plain pointers to the rules and texts declared above, which therefore have to outlive
        // the table.
        const TopicRules* Rules;
        const std::string* New;
        const std::string* Old;
        bool Alerts;
    };
    // For whenCarol the number of mentions decides, whatever their case: added against thread is 1
    // to 0 and alerts, mention against added is 1 to 1 and does not, although the text around the
    // name is new.
    const std::vector<Case> cases = {
        {always.get(), &deleted, &thread, true},
        {whenAdded.get(), &added, &thread, true},
        {whenAdded.get(), &deleted, &thread, false},
        {whenAdded.get(), &edited, &thread, false}, // an edit in place
        {whenAdded.get(), &thread, &added, false},
        {whenCarol.get(), &added, &thread, true},
        {whenCarol.get(), &mention, &added, false}, // as often as before...
        {whenCarol.get(), &thread, &added, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // The new text comes first and the old one second. Swapped, an addition would look like a
        // deletion.
        EXPECT_EQ(cases[i].Rules->Alerts(*cases[i].New, *cases[i].Old), cases[i].Alerts)
            << "case " << i;
    }
    // ... but one more mention counts.
    EXPECT_TRUE(whenCarol->Alerts(added + " Carol again", added));
}

// The argument is the length of a tick in milliseconds: one minute is 60000 / 500 = 120 ticks, and
// 1440 minutes are 1440 * 120 = 172800. Without an interval of its own a topic gets 0.
TEST(TopicRules, IntervalInTicks) {
    EXPECT_EQ(TopicRules({.IgnoreNumbers = true}).IntervalTicks(500), 0);
    EXPECT_EQ(TopicRules({.IntervalMinutes = 1}).IntervalTicks(500), 120);
    EXPECT_EQ(TopicRules({.IntervalMinutes = 1440}).IntervalTicks(500), 172800);
}

} // namespace
