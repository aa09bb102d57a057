/*
 * Pins down how stored bytes become text for display. ShownText and BoundedText both decode a
 * field and cut it at a limit, marking the cut with an ellipsis, while FromBytes gives the uncut
 * text that short results are compared with. The two differ in one way here: ShownText also drops
 * bidi controls, and BoundedText keeps them.
 */
#include "ui/WidgetText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const QString Ellipsis(QChar(0x2026));

TEST(WidgetTextTest, ShortFieldsAreShownWhole) {
    // Markup has to come back literally, and the 2048-character field means the default limits
    // cannot fall below 2048.
    for (const std::string& field :
         {std::string(), std::string("Forum thread"), std::string("\xc3\xa4rger \xe2\x82\xac"),
          std::string("<b>bold</b>"), std::string(2048, 'x')}) {
        EXPECT_EQ(ShownText(field), FromBytes(field)) << field.size();
        EXPECT_EQ(BoundedText(field), FromBytes(field)) << field.size();
    }
}

TEST(WidgetTextTest, LongFieldsShowABoundedPrefixAndSayTheyAreCut) {
    const std::string huge(4 * 1024 * 1024, 'n');
    const QString shown = ShownText(huge);
    // The limit counts kept text only; the ellipsis is one more UTF-16 unit.
    EXPECT_EQ(shown.size(), ShownTextLimit + 1);
    EXPECT_EQ(shown.left(ShownTextLimit), QString(ShownTextLimit, QLatin1Char('n')));
    EXPECT_TRUE(shown.endsWith(Ellipsis));

    EXPECT_EQ(ShownText(std::string("abcdef"), 3), QStringLiteral("abc") + Ellipsis);
    EXPECT_EQ(ShownText(QStringLiteral("abcdef"), 3), QStringLiteral("abc") + Ellipsis);
}

TEST(WidgetTextTest, ACutNeverSplitsACharacter) {
    // Three-byte and four-byte (surrogate pair) characters, cut at every place.
    const std::string euros = "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac";
    // Limits count UTF-16 units, not bytes: 2 keeps two euros, which are six bytes.
    EXPECT_EQ(BoundedText(euros, 2), QStringLiteral("\u20ac\u20ac") + Ellipsis);
    const std::string smiles = "\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80";
    // Each smile takes two units, so odd limits land inside a pair and 6 fits all three.
    for (qsizetype limit = 1; limit <= 6; ++limit) {
        const QString shown = BoundedText(smiles, limit);
        for (qsizetype i = 0; i < shown.size(); ++i) {
            if (shown.at(i).isHighSurrogate()) {
                // ASSERT leaves the test before at(i + 1) could read past the end.
                ASSERT_LT(i + 1, shown.size()) << limit;
                EXPECT_TRUE(shown.at(i + 1).isLowSurrogate()) << limit;
            }
        }
        EXPECT_FALSE(shown.contains(QChar(QChar::ReplacementCharacter))) << limit;
    }
}

TEST(WidgetTextTest, BidiControlsAreTakenOutOnlyWhereShown) {
    struct Case {
        const char* stored;
        QString shown;
    };
    // Some literals are split because a hex escape would otherwise swallow a following hex digit,
    // such as the "e" of "exe".
    const Case cases[] = {
        {"evil\xe2\x80\xae"
         "exe.txt",
         QStringLiteral("evilexe.txt")}, // RLO
        {"\xe2\x80\xaa"
         "a\xe2\x80\xac",
         QStringLiteral("a")}, // LRE .. PDF
        {"x\xe2\x81\xa6y\xe2\x81\xa7z\xe2\x81\xa8w\xe2\x81\xa9",
         QStringLiteral("xyzw")},                                         // isolates
        {"\xe2\x80\x8fkeeps marks", QStringLiteral("\u200fkeeps marks")}, // RLM reorders nothing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShownText(std::string(c.stored)), c.shown) << c.stored;
        // What is edited and stored keeps every character.
        EXPECT_EQ(BoundedText(std::string(c.stored)), FromBytes(c.stored)) << c.stored;
    }
}

} // namespace
