#pragma once

#include <string>
#include <string_view>

// A link to a passage of a page: the address with a text fragment
// ("#:~:text=...") that browsers which know it scroll to and highlight, and
// others ignore. A passage of at most WholeWords words is given whole; a
// longer one by its first and last EdgeWords words ("start,end"). The terms
// are percent-encoded, '-', ',' and '&' included, since those separate the
// fragment's parts; blanks and '-' at a term's edges are dropped, so that
// no term reads as a prefix or suffix even where a URL parser decodes the
// '-' again. An address that has a fragment keeps it, the text fragment
// following it. An empty passage gives the address unchanged.
class TextFragment {
public:
    static constexpr int WholeWords = 8;
    static constexpr int EdgeWords = 4;

    static std::string Append(std::string_view url, std::string_view passage);
    // One term, percent-encoded as the fragment needs it.
    static std::string Encode(std::string_view term);
};
