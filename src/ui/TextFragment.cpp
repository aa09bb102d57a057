/*
 * Turns an address and a passage into one link that points at the passage. Append splits the
 * passage into words, rebuilds one or two terms from them with Term, escapes those with Encode and
 * joins the result to the address. The words are views into the passage, so they are used up
 * before Append returns. Nothing is kept between calls.
 */
#include "ui/TextFragment.h"

#include <vector>

namespace {

// Tests ASCII blanks by byte, so a UTF-8 no-break space stays inside its word.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && IsBlank(text[at]))
            ++at;
        const size_t start = at;
        while (at < text.size() && !IsBlank(text[at]))
            ++at;
        // Trailing blanks leave start at the end of the text, which would add an empty word.
        if (at > start)
            words.push_back(text.substr(start, at - start));
    }
    return words;
}

// The words joined by single blanks, without '-' at either edge.
std::string Term(const std::vector<std::string_view>& words, size_t from, size_t count) {
    std::string term;
    for (size_t i = from; i < from + count && i < words.size(); ++i) {
        if (!term.empty())
            term += ' ';
        term += words[i];
    }
    // A term of dashes alone comes back empty, which Append takes as nothing to point at.
    const size_t first = term.find_first_not_of("- ");
    if (first == std::string::npos)
        return {};
    const size_t last = term.find_last_not_of("- ");
    return term.substr(first, last - first + 1);
}

} // namespace

std::string TextFragment::Encode(std::string_view term) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : term) {
        // Bytes above 0x7F may be negative as char and would index hex out of range.
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '.' || byte == '_' ||
                           byte == '~';
        if (plain) {
            out += c;
        } else {
            out += '%';
            // High half first: '-' is 0x2D, so "a-b" gives "a%2Db".
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
    return out;
}

std::string TextFragment::Append(std::string_view url, std::string_view passage) {
    const std::vector<std::string_view> words = Words(passage);
    std::string directive;
    if (words.size() <= size_t(WholeWords)) {
        const std::string whole = Term(words, 0, words.size());
        if (whole.empty())
            return std::string(url);
        directive = "text=" + Encode(whole);
    } else {
        const std::string start = Term(words, 0, EdgeWords);
        // At least nine words here, so the edges can't overlap: of nine, the start takes 0 to 3
        // and the end 5 to 8.
        const std::string end = Term(words, words.size() - EdgeWords, EdgeWords);
        if (start.empty() || end.empty())
            return std::string(url);
        directive = "text=" + Encode(start) + ',' + Encode(end);
    }
    std::string link(url);
    // "p" becomes "p#:~:text=x", "p#a" becomes "p#a:~:text=x", and "p#:~:text=y" gets "&text=x".
    const size_t hash = link.find('#');
    if (hash == std::string::npos)
        return link + "#:~:" + directive;
    // A fragment directive already there takes one more directive after '&'.
    if (link.find(":~:", hash) != std::string::npos)
        return link + '&' + directive;
    return link + ":~:" + directive;
}
