#pragma once

#include <string>
#include <string_view>

// Which charset a page is written in, and its bytes in UTF-8.
//
// The choice, first that applies: a byte-order mark; the charset of the
// "Content-Type" header; a <meta> charset near the top of the page; UTF-8
// when the bytes are valid UTF-8; otherwise windows-1252, the usual code
// page of old Western pages (and what browsers take for ISO-8859-1 and
// ASCII too). A name iconv does not know counts as none given.
class PageCharset {
public:
    // The charset's name as iconv knows it ("UTF-8", "WINDOWS-1251", ...).
    static std::string Detect(std::string_view body, std::string_view contentType);

    // The charset parameter of a Content-Type value; empty without one.
    static std::string FromContentType(std::string_view contentType);
    // The charset a <meta> element declares in the page's first bytes.
    static std::string FromMeta(std::string_view body);

    // `body` in UTF-8, without a byte-order mark. A byte sequence that is
    // invalid in the charset becomes U+FFFD and the conversion goes on;
    // NUL and the other control characters but TAB, LF, CR and FF become
    // blanks. True when anything had to be replaced.
    static bool ToUtf8(std::string_view body, const std::string& charset, std::string& out);

    // Whether iconv can convert from that charset.
    static bool Known(const std::string& charset);
};
