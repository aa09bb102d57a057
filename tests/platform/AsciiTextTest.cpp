// Case folding for protocol text: A-Z only, every other byte as it is.
#include "platform/AsciiText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(AsciiText, FoldsOnlyAsciiLetters) {
    const struct {
        std::string a;
        std::string b;
        bool equal;
    } cases[] = {
        {"Location:", "location:", true},
        {"HTTP/1.1", "http/1.1", true},
        {"", "", true},
        {"general", "generals", false},
        {"[", "{", false},                 // 0x5B and 0x7B differ by 0x20 but are not letters
        {"@", "`", false},                 // likewise 0x40 and 0x60
        {"\xC9t\xE9", "\xE9t\xE9", false}, // Latin-1 capital and small E acute stay apart
        {std::string("a\0b", 3), std::string("A\0B", 3), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AsciiText::EqualsNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(AsciiText::EqualsNoCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
    }
    EXPECT_EQ(AsciiText::Lowered("HtTpS://\xC9XAMPLE"), "https://\xC9xample");
}

TEST(AsciiText, StartsWithNoCase) {
    EXPECT_TRUE(AsciiText::StartsWithNoCase("HTTPS://host/", "https://"));
    EXPECT_TRUE(AsciiText::StartsWithNoCase("http://", "HTTP://"));
    EXPECT_TRUE(AsciiText::StartsWithNoCase("anything", ""));
    EXPECT_FALSE(AsciiText::StartsWithNoCase("http:/", "http://"));
    EXPECT_FALSE(AsciiText::StartsWithNoCase("ftp://host/", "http://"));
}

} // namespace
