/*
 * Pins down the two text steps of a page check: StripTags, which reduces markup to text, and
 * PageChanged, which decides whether two such texts differ enough to count. StripTags is checked
 * first against hand-written rows, then against StripTagsModel on generated input, so its
 * block-wise path has to agree with the plain byte rules. PageChanged is run on rows in both
 * argument orders, then with its two limits set apart.
 */
#include "monitor/PageText.h"
#include "support/StripTagsModel.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

// StripTags edits its argument in place, so the by-value parameter leaves the caller's string
// intact; the random test still needs it for the model.
std::string Stripped(std::string text) {
    StripTags(text);
    return text;
}

TEST(StripTags, Cases) {
    const struct {
        const char* what;
        std::string in;
        std::string out;
    } cases[] = {
        {"empty", "", ""},
        {"markup only", "<html><body></body></html>", ""},
        {"tag between letters", "a<b>c", "ac"},
        {"plain text unchanged, last byte kept", "plain text, 100% & more!", "plain text, 100% & more!"},
        {"text ending after a tag keeps its last letter", "<p>x</p>y", "xy"},
        {"CR LF joins lines", "one\r\ntwo", "onetwo"},
        {"NUL TAB LF CR # dropped", "a\0b\tc\nd\re#f"s, "abcdef"},
        {"stray > dropped", "a>b", "ab"},
        {"unmatched < drops the rest", "keep<lost forever", "keep"},
        {"no depth: < inside a tag does nothing", "a<b<c>d", "ad"},
        {"> in an attribute ends the tag", "<a title=\"x>y\">z</a>", "y\"z"},
        {"comments and scripts get no special care", "<!-- c -->A<script>if(a<b)x()</script>",
         "Aif(a"},
        {"numeric reference loses its #", "&#38;&amp;", "&38;&amp;"},
        {"high bytes and other controls pass", "\x01\x7f\x80\xff  ", "\x01\x7f\x80\xff  "},
        {"long run crossing the 16-byte blocks",
         std::string(40, 'a') + "<x>" + std::string(37, 'b') + "#" + std::string(20, 'c'),
         std::string(40, 'a') + std::string(37, 'b') + std::string(20, 'c')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Stripped(c.in), c.out);
    }
}


TEST(StripTags, MatchesTheByteRulesOnRandomMarkup) {
    // Special bytes often, and also long plain stretches, at lengths that
    // cross the block sizes the fast path works in.
    const std::string alphabet("ab <>#\t\r\n\0\x80", 11);
    // A fixed seed repeats the same texts on each run, so the round number in a failure is enough
    // to find the input again.
    uint32_t seed = 12345;
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int length = round % 300;
        // Since 300 is a multiple of 3, lengths divisible by 3 always get the dense mix (about one
        // special pick in 2) and the others the sparse one (about one in 30).
        const uint32_t plainOdds = round % 3 == 0 ? 2 : 30;
        for (int i = 0; i < length; ++i) {
            seed = seed * 1103515245u + 12345u;
            // The low bits of this generator repeat with short periods, so the upper 16 are used.
            const uint32_t r = seed >> 16;
            text += r % plainOdds == 0 ? alphabet[r % alphabet.size()] : static_cast<char>('c' + r % 20);
        }
        ASSERT_EQ(Stripped(text), StripTagsModel(text)) << "round " << round;
    }
}

// Flips the low bit at positions 0, 7, 14 and so on, giving exactly `count` differences. The text
// must be longer than (count - 1) * 7: six differences reach index 35.
std::string WithDifferences(std::string text, int count) {
    for (int i = 0; i < count; ++i) {
        text[static_cast<size_t>(i * 7)] ^= 1;
    }
    return text;
}

// Equal lengths never count as a change. Otherwise one limit must be exceeded, not just met: 106
// against 100 is a change, 105 is not.
TEST(PageChanged, Cases) {
    const std::string hundred(100, 'x');
    const struct {
        const char* what;
        std::string a;
        std::string b;
        bool changed;
    } cases[] = {
        {"equal length, every byte different", std::string(50, 'a'), std::string(50, 'b'), false},
        {"both empty", "", "", false},
        {"length 100 vs 106", hundred + std::string(6, 'y'), hundred, true},
        {"length 100 vs 105, same prefix", hundred + std::string(5, 'y'), hundred, false},
        {"100 vs 103, 6 positions differ", WithDifferences(hundred, 6) + "abc", hundred, true},
        {"100 vs 103, 5 positions differ", WithDifferences(hundred, 5) + "abc", hundred, false},
        {"difference at the last common position counts",
         WithDifferences(hundred, 5).substr(0, 99) + "z" + "ab", hundred, true},
        {"one side empty, other 5 long", "", "12345", false},
        {"one side empty, other 6 long", "123456", "", true},
        {"common length below the limit", "abcde", "vwxyz12", false},
        {"case sensitive", std::string(20, 'a') + "xy", std::string(20, 'A'), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PageChanged(c.a, c.b, 5, 5), c.changed);
        EXPECT_EQ(PageChanged(c.b, c.a, 5, 5), c.changed) << "argument order";
    }
}

// The third argument limits differing positions, the fourth the length difference. The added "a"
// is needed because texts of equal length would report no change.
TEST(PageChanged, TheTwoLimitsAreSeparate) {
    const std::string base(64, 'q');
    EXPECT_FALSE(PageChanged(base + "abc", base, 5, 3));
    EXPECT_TRUE(PageChanged(base + "abc", base, 5, 2));
    EXPECT_TRUE(PageChanged(WithDifferences(base, 2) + "a", base, 1, 5));
    EXPECT_FALSE(PageChanged(WithDifferences(base, 2) + "a", base, 2, 5));
}

} // namespace
