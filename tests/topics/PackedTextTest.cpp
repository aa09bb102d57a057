#include "topics/PackedText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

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
        text += "member_" + std::to_string(i * 37 % 101) +
                " wrote:\nChecked the float height again today, it idles fine now.\n";
    }
    return text;
}

} // namespace

TEST(PackedText, GivesBackEveryTextWhole) {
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
    edited[edited.size() / 2] ^= 1;
    EXPECT_EQ(*PackedText::Pack(text), *PackedText::Pack(std::string(text)));
    EXPECT_FALSE(*PackedText::Pack(text) == *PackedText::Pack(edited));
    EXPECT_FALSE(*PackedText::Pack(text) == *PackedText::Pack(text + " "));
    // The same bytes, once deflated and once as they are, are not one text.
    EXPECT_FALSE(*PackedText::Pack(Noise(100, 2)) == *PackedText::Pack(Posts(2)));
}
