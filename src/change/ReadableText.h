#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A page as a person reads it, for showing what changed.
struct ReadablePage {
    // UTF-8; every line ends with '\n'; no line is empty or starts or ends
    // with a blank (a <pre> keeps its indentation).
    std::string Text;
    // The charset the page was read in (PageCharset).
    std::string Charset;
    // Bytes invalid in that charset were replaced by U+FFFD.
    bool Replaced = false;
    // The text reached MaxTextBytes; the rest of the page is not in it.
    bool Cut = false;
};

// Makes the readable text of a fetched page with libxml2's HTML parser
// (loaded on demand, see HtmlLibrary),
// which reads real-world markup the way browsers do (unclosed elements,
// stray tags) and decodes every entity. The page is first converted to
// UTF-8 from its charset (PageCharset). Script, style, template, noscript
// and title content and comments are dropped; block elements and <br> end a
// line; runs of blanks become one; table cells are kept apart by a blank.
// A line longer than LongLineBytes is broken at a blank (or, in a word that
// long, anywhere between two characters), so that a page of one huge line
// still compares line by line.
class ReadableText {
public:
    static constexpr size_t MaxTextBytes = size_t{8} << 20;
    static constexpr size_t LongLineBytes = size_t{8} << 10;

    // Throws std::bad_alloc, or std::runtime_error when libxml2 cannot be
    // loaded. Loads the library for this one page unless a lease
    // (HtmlLibrary::Hold) keeps it loaded already: a caller that reads many
    // pages holds one.
    static ReadablePage Make(std::string_view body, std::string_view contentType);
    // As Make; `body` is let go (emptied) as soon as its UTF-8 form is
    // made, so that the page is not held twice while it is read.
    static ReadablePage MakeAndRelease(std::string&& body, std::string_view contentType);

private:
    static ReadablePage Read(std::string& utf8, ReadablePage page);
};
