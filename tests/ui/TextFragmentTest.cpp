// The link to the first new passage of a page: what the browser gets.
#include "ui/TextFragment.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

TEST(TextFragment, LinksToThePassage) {
    const struct {
        const char* url;
        const char* passage;
        const char* link;
    } cases[] = {
        {"http://forum.example/t/1", "Thanks, that fixed it",
         "http://forum.example/t/1#:~:text=Thanks%2C%20that%20fixed%20it"},
        // The fragment's own separators and the URL's specials are encoded.
        {"http://h/p", "Q&A - part 2, 50% off",
         "http://h/p#:~:text=Q%26A%20%2D%20part%202%2C%2050%25%20off"},
        // Blanks between words become one; '-' at the edges would read as a
        // prefix or suffix mark.
        {"http://h/p", "  -- quoted\n\treply --  ", "http://h/p#:~:text=quoted%20reply"},
        // UTF-8 byte by byte.
        {"http://h/p", "Grüße", "http://h/p#:~:text=Gr%C3%BC%C3%9Fe"},
        // A long passage: its first and last words.
        {"http://h/p", "one two three four five six seven eight nine ten",
         "http://h/p#:~:text=one%20two%20three%20four,seven%20eight%20nine%20ten"},
        {"http://h/p", "one two three four five six seven eight",
         "http://h/p#:~:text=one%20two%20three%20four%20five%20six%20seven%20eight"},
        // After a fragment the address has, and after a directive it has.
        {"http://h/p#post-12", "New post", "http://h/p#post-12:~:text=New%20post"},
        {"http://h/p#:~:text=old", "New post", "http://h/p#:~:text=old&text=New%20post"},
        {"http://h/p?a=1&b=2", "x", "http://h/p?a=1&b=2#:~:text=x"},
        // Nothing to link to: the address as it is.
        {"http://h/p#top", "", "http://h/p#top"},
        {"http://h/p", " \n -- ", "http://h/p"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.passage);
        EXPECT_EQ(TextFragment::Append(c.url, c.passage), c.link);
    }
}

TEST(TextFragment, EncodesEverythingButTheUnreservedExceptTheDash) {
    for (int byte = 0; byte < 256; ++byte) {
        const char c = char(byte);
        const bool plain = std::isalnum(byte) || c == '.' || c == '_' || c == '~';
        const std::string encoded = TextFragment::Encode(std::string(1, c));
        if (plain) {
            EXPECT_EQ(encoded, std::string(1, c)) << byte;
        } else {
            static const char hex[] = "0123456789ABCDEF";
            EXPECT_EQ(encoded, (std::string{'%', hex[byte >> 4], hex[byte & 15]})) << byte;
        }
    }
}

} // namespace
