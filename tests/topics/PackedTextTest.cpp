/*
 * Checks that text kept in packed form stays the text it was: it comes back byte for byte and
 * compares as its plain form would. Two makers of input drive the tests, one giving random bytes
 * that do not shrink and one giving repetitive forum posts that do, so both ways of keeping a text
 * are met. PackedText is tested first, then StoredText as a value that is copied, assigned and
 * cleared like a string.
 */
#include "topics/PackedText.h"
#include "topics/StoredText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The standard fixes the sequence mt19937 gives for a seed, so a failure can be repeated with the
// same bytes.
std::string Noise(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string text(size, '\0');
    for (char& c : text) {
        c = static_cast<char>(random() & 0xff);
    }
    return text;
}

std::string Posts(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        // 37 and 101 share no factor, so the member numbers run 0, 37, 74, 10 and repeat only
        // after 101 posts. The rest of each post is the same, which is what packs well.
        text += "member_" + std::to_string(i * 37 % 101) +
                " wrote:\nChecked the float height again today, it idles fine now.\n";
    }
    return text;
}

} // namespace

TEST(PackedText, GivesBackEveryTextWhole) {
    // The text with NULs needs its length given, since a string made from a bare literal ends at
    // the first NUL. The 40 bytes include the literal's own closing NUL.
    const std::vector<std::string> texts = {
        "",
        "a",
        std::string(63, 'x'),
        std::string(64, 'x'),
        std::string("nul\0inside\0the text, and \xc3\xa9t\xc3\xa9 in UTF-8", 40) + Posts(3),
        Noise(5000, 1), // does not shrink: kept as it is
        Posts(400),
    };
    for (const std::string& text : texts) {
        const auto packed = PackedText::Pack(text);
        EXPECT_EQ(packed->Size(), text.size());
        EXPECT_EQ(packed->Unpack(), text) << text.size();
        EXPECT_EQ(*packed->UnpackShared(), text);
        // The 1 gives the empty text room for a single byte; for the others the packed form may
        // not exceed the text.
        EXPECT_LE(packed->PackedSize(), std::max<size_t>(text.size(), 1));
    }
}

TEST(PackedText, ForumTextShrinksToAThirdOrLess) {
    const std::string text = Posts(200);
    const auto packed = PackedText::Pack(text);
    EXPECT_LT(packed->PackedSize() * 3, text.size());
}

TEST(PackedText, EqualTextsCompareEqualPacked) {
    const std::string text = Posts(50);
    std::string edited = text;
    // Flipping the lowest bit changes one byte and keeps the length, so the sizes cannot give the
    // difference away.
    edited[edited.size() / 2] ^= 1;
    EXPECT_EQ(*PackedText::Pack(text), *PackedText::Pack(std::string(text)));
    EXPECT_FALSE(*PackedText::Pack(text) == *PackedText::Pack(edited));
    EXPECT_FALSE(*PackedText::Pack(text) == *PackedText::Pack(text + " "));
    // The same bytes, once deflated and once as they are, are not one text.
    EXPECT_FALSE(*PackedText::Pack(Noise(100, 2)) == *PackedText::Pack(Posts(2)));
}

TEST(PackedText, EqualsComparesByteForByteWithoutUnpacking) {
    const std::string text = Posts(400); // some 40 KB: several pieces
    std::string lastByte = text;
    lastByte.back() ^= 1;
    std::string firstByte = text;
    firstByte.front() ^= 1;
    std::string middle = text;
    middle[text.size() / 2] = '\0';
    const std::string noise = Noise(5000, 3); // kept as it is
    std::string noiseEdited = noise;
    noiseEdited[100] ^= 1;
    const struct {
        const char* what;
        const std::string& kept;
        std::string other;
        bool equal;
    } cases[] = {
        {"the same", text, text, true},
        {"last byte", text, lastByte, false},
        {"first byte", text, firstByte, false},
        {"a NUL in the middle", text, middle, false},
        {"one byte shorter", text, text.substr(0, text.size() - 1), false},
        {"one byte longer", text, text + "x", false},
        {"empty", text, "", false},
        {"stored as it is, the same", noise, noise, true},
        {"stored as it is, edited", noise, noiseEdited, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PackedText::Pack(c.kept)->Equals(c.other), c.equal) << c.what;
    }
}

TEST(StoredText, BehavesAsTheTextItHolds) {
    StoredText none;
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none, "");
    EXPECT_EQ(none.str(), "");
    EXPECT_EQ(none.HeldBytes(), 0u);

    const std::string text = Posts(100);
    StoredText kept = text;
    EXPECT_EQ(kept.size(), text.size());
    EXPECT_EQ(kept, text);
    EXPECT_EQ(kept.str(), text);
    EXPECT_FALSE(kept == text + ".");
    EXPECT_LT(kept.HeldBytes() * 3, text.size());

    // A copy must not follow its source: kept gets another text below, and copy still has to equal
    // the first one.
    const StoredText copy = kept;
    EXPECT_EQ(copy, kept);
    EXPECT_EQ(StoredText(std::string(text)), kept); // packed apart, equal all the same
    kept = "something else";
    EXPECT_EQ(copy, text);
    EXPECT_FALSE(copy == kept);
    kept.clear();
    EXPECT_EQ(kept, StoredText());
}
