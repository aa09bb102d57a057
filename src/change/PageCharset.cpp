/*
 * Finds out which character set a page's bytes are in and turns them into UTF-8. Detect asks the
 * byte order mark first, then the Content-Type header, then a meta tag, and last the bytes
 * themselves; a declared name counts only if it is UTF-8 or iconv can open it. ToUtf8 expects the
 * spelling that Detect returns, since it compares names exactly. Whatever the path, its text
 * passes through CleanUtf8 last, and its result tells whether something had to be replaced.
 */
#include "change/PageCharset.h"

#include "platform/AsciiText.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

#include <iconv.h>

namespace {

// How far into a page a <meta> charset is looked for. Browsers look at the
// first 1024 bytes; some pages put a long head first.
constexpr size_t MetaWindow = 4096;

constexpr std::string_view Replacement = "\xEF\xBF\xBD"; // U+FFFD

// ASCII only and independent of the locale, so bytes of multi-byte characters stay as they are.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `what` must already be in lower case, since only `text` is lowered. A `from` too near the end
// simply finds nothing.
size_t FindNoCase(std::string_view text, std::string_view what, size_t from = 0) {
    if (what.size() > text.size()) {
        return std::string_view::npos;
    }
    for (size_t i = from; i + what.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < what.size() && Lower(text[i + k]) == what[k]) {
            ++k;
        }
        if (k == what.size()) {
            return i;
        }
    }
    return std::string_view::npos;
}

// The name after "charset" at `at` ("charset = 'koi8-r'"), or empty.
std::string NameAfterCharset(std::string_view text, size_t at) {
    // 7 is the length of "charset". In "charset = 'koi8-r'" with `at` 0, the "=" is found at 8 and
    // the name begins at 11, after the blank and the quote; the closing quote is no name character
    // and ends it.
    size_t i = at + 7;
    auto skipBlanks = [&] {
        while (i < text.size() &&
               (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) {
            ++i;
        }
    };
    skipBlanks();
    if (i >= text.size() || text[i] != '=') {
        return {};
    }
    ++i;
    skipBlanks();
    while (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
        ++i;
    }
    std::string name;
    // A longer name is cut at 40 characters, not refused; whether it means anything is left to the
    // caller.
    while (i < text.size() && name.size() < 40) {
        const char c = text[i++];
        const bool nameChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                              (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
                              c == ':';
        if (!nameChar) {
            break;
        }
        name += c;
    }
    return name;
}

// Names as iconv knows them, with the aliases browsers apply.
std::string Normalised(std::string name) {
    for (char& c : name) {
        c = Lower(c);
    }
    if (name == "utf8" || name == "unicode-1-1-utf-8") {
        return "UTF-8";
    }
    // Browsers read these as windows-1252, which only adds characters.
    if (name == "iso-8859-1" || name == "iso8859-1" || name == "latin1" || name == "l1" ||
        name == "us-ascii" || name == "ascii" || name == "cp1252" || name == "x-cp1252") {
        return "WINDOWS-1252";
    }
    if (name == "x-cp1251" || name == "cp1251") {
        return "WINDOWS-1251";
    }
    if (name == "x-sjis" || name == "shift-jis" || name == "ms_kanji") {
        return "SHIFT_JIS";
    }
    // Upper case makes the later exact comparisons work however the page spelled the name:
    // "utf-16le" becomes "UTF-16LE".
    std::string upper = name;
    for (char& c : upper) {
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return upper;
}

// Length of the valid UTF-8 sequence at text[i], or 0.
size_t Utf8Sequence(std::string_view text, size_t i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        return 1;
    }
    size_t length = 0;
    uint32_t lowest = 0;
    // 0xC0 and 0xC1 are left out because they could only begin an overlong form of an ASCII
    // character; lead bytes above 0xF4 would go past U+10FFFF.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        lowest = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        lowest = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    // The shift leaves the lead byte's payload bits. For E2 82 AC the length is 3 and the mask
    // 0x0F, so the code grows from 0x2 to 0x82 to 0x20AC, the euro sign.
    uint32_t code = b0 & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (b & 0x3F);
    }
    // Well-formed bytes can still be invalid: E0 80 80 gives 0, below the 0x800 that three bytes
    // must reach, and ED A0 80 gives the surrogate 0xD800.
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

bool ValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        // Runs of ASCII are the common case.
        while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
        }
        if (i == text.size()) {
            break;
        }
        const size_t length = Utf8Sequence(text, i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

// Tab, line feed, carriage return and form feed pass, as they are white space in HTML.
bool IsBadControl(unsigned char c) {
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 0x7F;
}

// Copies UTF-8 text, replacing what is invalid or a control character.
// True when a NUL or an invalid sequence was replaced.
bool CleanUtf8(std::string_view text, std::string& out) {
    bool replaced = false;
    out.reserve(out.size() + text.size());
    size_t i = 0;
    size_t run = 0; // start of the bytes not copied yet
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            ++i;
            continue;
        }
        if (c < 0x80) {
            if (IsBadControl(c)) {
                // Good bytes are copied a run at a time, up to the bad one. "a", 0x01, "b" becomes
                // "a b" and still returns false; with a NUL in the middle the text is the same but
                // the result is true.
                out.append(text.data() + run, i - run);
                out += ' ';
                replaced = replaced || c == 0;
                run = i + 1;
            }
            ++i;
            continue;
        }
        const size_t length = Utf8Sequence(text, i);
        if (length == 0) {
            out.append(text.data() + run, i - run);
            out += Replacement;
            replaced = true;
            // Only the one byte is skipped, so a good character behind a broken lead byte
            // survives: C3 41 becomes U+FFFD and "A".
            run = ++i;
            continue;
        }
        i += length;
    }
    out.append(text.data() + run, text.size() - run);
    return replaced;
}

// Owns one converter to UTF-8. iconv_open reports failure as -1, not as null, and that value must
// not be closed; copying is barred because both copies would close the same converter.
struct IconvHandle {
    explicit IconvHandle(const std::string& from) : Handle(iconv_open("UTF-8", from.c_str())) {}
    ~IconvHandle() {
        if (Valid()) {
            iconv_close(Handle);
        }
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    bool Valid() const { return Handle != reinterpret_cast<iconv_t>(-1); }
    iconv_t Handle;
};

} // namespace

std::string PageCharset::FromContentType(std::string_view contentType) {
    const size_t semicolon = contentType.find(';');
    if (semicolon == std::string_view::npos) {
        return {};
    }
    // Starting at the semicolon keeps the media type itself out of the search.
    const size_t at = FindNoCase(contentType, "charset", semicolon);
    if (at == std::string_view::npos) {
        return {};
    }
    return NameAfterCharset(contentType, at);
}

std::string PageCharset::FromMeta(std::string_view body) {
    const std::string_view head = body.substr(0, std::min(body.size(), MetaWindow));
    size_t at = 0;
    while ((at = FindNoCase(head, "<meta", at)) != std::string_view::npos) {
        size_t end = head.find('>', at);
        if (end == std::string_view::npos) {
            end = head.size();
        }
        const std::string_view tag = head.substr(at, end - at);
        // This finds both forms, a charset attribute of its own and the one inside
        // content="text/html; charset=...". A tag without a usable name does not end the search.
        const size_t charset = FindNoCase(tag, "charset");
        if (charset != std::string_view::npos) {
            std::string name = NameAfterCharset(tag, charset);
            if (!name.empty()) {
                return name;
            }
        }
        // For an unclosed tag this is the end of the window, where the next search finds nothing.
        at = end;
    }
    return {};
}

bool PageCharset::Known(const std::string& charset) {
    // iconv may take an empty name to mean the locale's own character set, which says nothing
    // about the page.
    if (charset.empty()) {
        return false;
    }
    return IconvHandle(charset).Valid();
}

std::string PageCharset::Detect(std::string_view body, std::string_view contentType) {
    if (body.substr(0, 3) == "\xEF\xBB\xBF") {
        return "UTF-8";
    }
    if (body.substr(0, 2) == "\xFF\xFE") {
        return "UTF-16LE";
    }
    if (body.substr(0, 2) == "\xFE\xFF") {
        return "UTF-16BE";
    }
    const std::string fromHeader = FromContentType(contentType);
    if (!fromHeader.empty()) {
        const std::string name = Normalised(fromHeader);
        // A name that iconv does not know is passed over, so a wrong header still leaves the meta
        // tag its chance.
        if (name == "UTF-8" || Known(name)) {
            return name;
        }
    }
    const std::string fromMeta = FromMeta(body);
    if (!fromMeta.empty()) {
        const std::string name = Normalised(fromMeta);
        // A page that can be read far enough to find its <meta> is no UTF-16.
        if (name.rfind("UTF-16", 0) == 0) {
            return "UTF-8";
        }
        if (name == "UTF-8" || Known(name)) {
            return name;
        }
    }
    // An empty or purely ASCII body counts as valid UTF-8. Other text in a single-byte set rarely
    // forms valid sequences by chance, so failing the check points to such a set.
    return ValidUtf8(body) ? "UTF-8" : "WINDOWS-1252";
}

bool PageCharset::ToUtf8(std::string_view body, const std::string& charset, std::string& out) {
    out.clear();
    if (charset == "UTF-8") {
        if (body.substr(0, 3) == "\xEF\xBB\xBF") {
            body.remove_prefix(3);
        }
        return CleanUtf8(body, out);
    }
    IconvHandle converter(charset);
    if (!converter.Valid()) {
        // Without a converter the bytes are read as UTF-8, and whatever does not fit becomes
        // U+FFFD.
        return CleanUtf8(body, out);
    }
    if ((charset == "UTF-16LE" && body.substr(0, 2) == "\xFF\xFE") ||
        (charset == "UTF-16BE" && body.substr(0, 2) == "\xFE\xFF")) {
        // With the byte order given by name, the mark would be converted like any character and
        // stand as U+FEFF at the start of the text.
        body.remove_prefix(2);
    }
    bool replaced = false;
    std::string converted;
    converted.reserve(body.size() + body.size() / 2);
    std::array<char, 16384> buffer{};
    // iconv's signature wants a non-const pointer, but it only reads the input.
    char* in = const_cast<char*>(body.data());
    size_t inLeft = body.size();
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        size_t outLeft = buffer.size();
        const size_t result = iconv(converter.Handle, &in, &inLeft, &outPtr, &outLeft);
        // Taken before the result is looked at, because a call that fails may have converted a
        // good part first. iconv has also moved `in` and `inLeft` past that part, so the next
        // round goes on from there.
        converted.append(buffer.data(), buffer.size() - outLeft);
        if (result != static_cast<size_t>(-1)) {
            continue;
        }
        // Only the 16384-byte buffer is full; nothing is wrong with the input.
        if (errno == E2BIG) {
            continue;
        }
        // An invalid sequence, or one cut off by the end: one replacement
        // for its first byte, then on with the next.
        converted += Replacement;
        replaced = true;
        ++in;
        --inLeft;
        // Puts the converter back into its initial state, so that a shift state from before the
        // bad byte does not colour what follows.
        iconv(converter.Handle, nullptr, nullptr, nullptr, nullptr);
    }
    // The converter guarantees valid UTF-8; control characters still go.
    return CleanUtf8(converted, out) || replaced;
}
