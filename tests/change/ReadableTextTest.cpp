/*
 * Feeds small and huge pages to ReadableText::Make and compares the text, the charset and the two
 * flags it returns. The table tests pin down how markup turns into lines and how the charset is
 * chosen; the others cover broken bytes, the size bounds and pages that differ only in their tags.
 * Expected texts are written as UTF-8 bytes, whatever charset the page came in, and those that are
 * not empty end in a line break.
 */
#include "change/ReadableText.h"
#include "change/PageCharset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

TEST(ReadableText, MarkupBecomesLines) {
    const struct {
        const char* what;
        std::string page;
        std::string text;
    } cases[] = {
        {"blocks and br", "<div>one</div><p>two<br>three</p>", "one\ntwo\nthree\n"},
        {"inline stays on the line", "<p>a <b>bold</b> <i>word</i>!</p>", "a bold word!\n"},
        {"blanks collapse", "<p>  a \n\t b   </p>\n\n<p>c</p>", "a b\nc\n"},
        {"entities", "<p>&lt;tag&gt; &amp; &quot;q&quot; &#x41;&#66; &eacute;</p>",
         "<tag> & \"q\" AB \xC3\xA9\n"},
        {"no-break space is a blank", "<p>a&nbsp;&nbsp;b</p>", "a b\n"},
        {"script, style, comments, title dropped",
         "<html><head><title>T</title><style>p{}</style></head><body><script>var x = "
         "'<p>no</p>';</script><!-- note --><p>yes</p><noscript>js</noscript></body></html>",
         "yes\n"},
        {"table cells apart, rows on lines",
         "<table><tr><td>a</td><td>b</td></tr><tr><th>c</th><td>d</td></tr></table>", "a b\nc d\n"},
        {"list items", "<ul><li>x<li>y</ul>", "x\ny\n"},
        {"pre keeps its lines and indentation", "<pre>line 1\n    indented\n\nlast  </pre>",
         "line 1\n    indented\nlast\n"},
        {"unclosed and stray tags", "<p>a<div>b</span></div>c", "a\nb\nc\n"},
        {"plain text", "just words\nand more", "just words and more\n"},
        {"empty page", "", ""},
        {"only markup", "<html><body><div></div></body></html>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ReadablePage page = ReadableText::Make(c.page, "text/html");
        EXPECT_EQ(page.Text, c.text);
        EXPECT_FALSE(page.Cut);
    }
}

// The cases show the order of precedence: byte-order mark, then header, then meta, then a guess
// that takes valid UTF-8 as such and anything else as windows-1252. ISO-8859-1 is read as
// windows-1252 too, as browsers do, so byte 0x80 becomes the euro sign. The UTF-16 page gives its
// length of 12 because its zero bytes would end a plain C string.
TEST(ReadableText, CharsetsFromHeaderMetaOrGuess) {
    const struct {
        const char* what;
        std::string page;
        std::string contentType;
        std::string charset;
        std::string text;
    } cases[] = {
        {"header windows-1251", "<p>\xcf\xf0\xe8\xe2\xe5\xf2</p>",
         "text/html; charset=windows-1251", "WINDOWS-1251",
         "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\n"},
        {"meta koi8-r", "<meta charset=\"koi8-r\"><p>\xf0\xd2\xc9\xd7\xc5\xd4</p>", "text/html",
         "KOI8-R", "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\n"},
        {"meta http-equiv",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\"><p>caf\xe9 "
         "\x80</p>",
         "", "WINDOWS-1252", "caf\xc3\xa9 \xe2\x82\xac\n"},
        {"header wins over meta", "<meta charset=koi8-r><p>caf\xc3\xa9</p>",
         "text/html;charset=\"utf-8\"", "UTF-8", "caf\xc3\xa9\n"},
        {"none, valid UTF-8", "<p>caf\xc3\xa9</p>", "", "UTF-8", "caf\xc3\xa9\n"},
        {"none, legacy bytes", "<p>caf\xe9</p>", "", "WINDOWS-1252", "caf\xc3\xa9\n"},
        {"unknown name falls back", "<p>caf\xe9</p>", "text/html; charset=no-such-set",
         "WINDOWS-1252", "caf\xc3\xa9\n"},
        {"byte-order mark wins", "\xef\xbb\xbf<p>caf\xc3\xa9</p>", "text/html; charset=koi8-r",
         "UTF-8", "caf\xc3\xa9\n"},
        {"UTF-16 with its mark", std::string("\xff\xfe<\0p\0>\0h\0i\0", 12), "", "UTF-16LE",
         "hi\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ReadablePage page = ReadableText::Make(c.page, c.contentType);
        EXPECT_EQ(page.Charset, c.charset);
        EXPECT_EQ(page.Text, c.text);
        // A wrong charset could still give plausible text; this also demands that no byte had to
        // be replaced.
        EXPECT_FALSE(page.Replaced);
    }
}

TEST(ReadableText, InvalidBytesAndControlsAreReplaced) {
    // Declared UTF-8 but holding a stray byte, a cut sequence, a surrogate
    // and a NUL: each a visible U+FFFD or a blank, the rest intact.
    const std::string page = std::string("<p>a\xff b \xed\xa0\x80 c\0d e\xc3</p>", 21);
    const ReadablePage read = ReadableText::Make(page, "text/html; charset=utf-8");
    EXPECT_TRUE(read.Replaced);
    // Five replacement characters: one for 0xff, three for the surrogate, whose bytes ed a0 80 are
    // each replaced on their own, and one for the 0xc3 that lost its second byte. The NUL turns
    // into the blank between c and d.
    EXPECT_EQ(read.Text, "a\xef\xbf\xbd b \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd c d "
                         "e\xef\xbf\xbd\n");
    // A multi-byte code page with a broken sequence.
    const ReadablePage sjis =
        ReadableText::Make("<p>\x82\xa0\x82</p>", "text/html; charset=Shift_JIS");
    EXPECT_TRUE(sjis.Replaced);
    // 82 a0 is one Shift_JIS character, U+3042, or e3 81 82 in UTF-8. The lone 82 after it is the
    // broken part; how it reads is left open.
    EXPECT_EQ(sjis.Text.substr(0, 3), "\xe3\x81\x82");
}

TEST(ReadableText, HugePagesStayBounded) {
    // 8 MiB of one line of words: broken into lines at blanks.
    std::string words;
    // Adds a word only while the result stays below the bound, so this text is long but must not
    // be cut.
    while (words.size() + 5 < ReadableText::MaxTextBytes) {
        words += "word ";
    }
    const ReadablePage oneLine = ReadableText::Make(words, "");
    EXPECT_FALSE(oneLine.Cut);
    size_t longest = 0;
    size_t start = 0;
    for (size_t at = oneLine.Text.find('\n'); at != std::string::npos;
         at = oneLine.Text.find('\n', start)) {
        longest = std::max(longest, at - start);
        // The break takes the place of a blank; one added beside it would leave the blank at the
        // start of the next line.
        EXPECT_NE(oneLine.Text[start], ' ');
        start = at + 1;
    }
    EXPECT_LE(longest, ReadableText::LongLineBytes);
    // The lower limit shows that lines are filled before they are broken, not ended at an early
    // blank.
    EXPECT_GT(longest, ReadableText::LongLineBytes / 2);
    EXPECT_EQ(oneLine.Text.size(), words.size()); // each blank became a blank or a break

    // One word of 8 MiB of Cyrillic in windows-1251 doubles in UTF-8: cut at
    // the bound, between two characters, and told.
    const std::string cyrillic(size_t{8} << 20, '\xe0');
    // 0xe0 is U+0430 in windows-1251 and d0 b0 in UTF-8, so 8 MiB of input would become 16 MiB of
    // text.
    const ReadablePage cut = ReadableText::Make(cyrillic, "text/html; charset=windows-1251");
    EXPECT_TRUE(cut.Cut);
    EXPECT_LE(cut.Text.size(), ReadableText::MaxTextBytes);
    EXPECT_EQ(cut.Text.back(), '\n');
    EXPECT_EQ(cut.Text.substr(0, 2), "\xd0\xb0");
    // d0 is the first half of a character; followed by a line break it would show a split, at the
    // cut or at any break before it.
    EXPECT_EQ(cut.Text.find("\xd0\n"), std::string::npos);

    // A page that is one <pre> of many lines keeps every line.
    std::string pre = "<pre>";
    for (int i = 0; i < 100000; ++i) {
        pre += "  row " + std::to_string(i) + "\n";
    }
    pre += "</pre>";
    const ReadablePage rows = ReadableText::Make(pre, "");
    // The count is exact: the break before the closing tag ends the last row and adds no empty
    // line.
    EXPECT_EQ(std::count(rows.Text.begin(), rows.Text.end(), '\n'), 100000);
    EXPECT_EQ(rows.Text.substr(0, 8), "  row 0\n");
}

TEST(ReadableText, SameTextUnderOtherMarkupReadsTheSame) {
    const ReadablePage a = ReadableText::Make("<div class=a><p>Hello <b>you</b></p></div>", "");
    const ReadablePage b =
        ReadableText::Make("<section id=x><p style='c'>Hello <em>you</em></p></section>", "");
    // Compared with each other, not with a fixed text: a page that only changed its tags or
    // attributes must not look changed.
    EXPECT_EQ(a.Text, b.Text);
}

} // namespace
