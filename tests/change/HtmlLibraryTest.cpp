#include "change/HtmlLibrary.h"
#include "change/ReadableText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// Whether libxml2 is mapped into this process now. Nothing else in this
// test program links or loads it.
bool Mapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("/libxml2.so") != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(HtmlLibrary, LoadedWhileHeldAndUnloadedWithTheLastLease) {
    ASSERT_FALSE(Mapped());
    {
        HtmlLibrary::Lease first = HtmlLibrary::Hold();
        const HtmlLibrary::Lease second = HtmlLibrary::Hold();
        EXPECT_EQ(first, second) << "one load serves every holder";
        EXPECT_TRUE(Mapped());
        first.reset();
        EXPECT_TRUE(HtmlLibrary::Loaded());
        EXPECT_EQ(ReadableText::Make("<p>a<br>b</p>", "text/html").Text, "a\nb\n");
        EXPECT_TRUE(Mapped());
    }
    EXPECT_FALSE(HtmlLibrary::Loaded());
    EXPECT_FALSE(Mapped()) << "the library's pages went with the last lease";
}

TEST(HtmlLibrary, ReadsAgainAfterItWasUnloaded) {
    // Without a lease each page loads and unloads the parser: it must come
    // back set up every time, entities and charsets included.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(ReadableText::Make("<p>caf&eacute; &amp; <b>tea</b></p>", "text/html").Text,
                  "caf\xC3\xA9 & tea\n");
        EXPECT_EQ(ReadableText::Make("<p>\xE9t\xE9</p>", "text/html; charset=iso-8859-1").Text,
                  "\xC3\xA9t\xC3\xA9\n");
        EXPECT_FALSE(Mapped());
    }
}

} // namespace
