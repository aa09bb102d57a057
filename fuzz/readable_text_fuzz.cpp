// The readable text of arbitrary bytes in several charsets, and the diff
// of two such texts: the first byte picks the charset and splits the input
// into an old and a new page.
#include "change/HtmlLibrary.h"
#include "change/ReadableText.h"
#include "change/TextDiff.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

// Loaded once for the whole run, as the program's job thread holds it.
const HtmlLibrary::Lease HeldParser = HtmlLibrary::Hold();

// The first input byte modulo the table's length picks the entry: byte 9 with these eight picks
// entry 1, UTF-8. The length is computed from the table, so a new entry needs no other change, but
// it shifts which charset a stored input selects.
constexpr const char* ContentTypes[] = {"",
                                        "text/html; charset=utf-8",
                                        "text/html; charset=windows-1251",
                                        "text/html; charset=koi8-r",
                                        "text/html; charset=Shift_JIS",
                                        "text/html; charset=UTF-16LE",
                                        "text/html; charset=bogus",
                                        "text/html; charset=windows-1252"};

// Steps from lead byte to lead byte. A lead byte from 0x80 to 0xC1 gets length 0 and is refused:
// it is either a stray continuation byte or the start of an overlong two-byte form.
bool ValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        // A sequence cut off by the end of the text is refused here, which also keeps text[i + k]
        // below within bounds.
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// Aborts, which the fuzzer reports as a crash, when a page's text breaks a promise of its form.
// Empty text passes.
void Check(const ReadablePage& page) {
    const std::string& text = page.Text;
    if (text.size() > ReadableText::MaxTextBytes || !ValidUtf8(text) ||
        (!text.empty() && text.back() != '\n')) {
        std::abort();
    }
    size_t start = 0;
    while (start < text.size()) {
        // This finds a newline each time, since the text was checked above to end in one.
        const size_t end = text.find('\n', start);
        // The zero length has to be tested first: with a newline at position 0, text[end - 1]
        // would read before the text.
        const size_t length = end - start;
        // No empty line, none longer than the bound, no blank at its end.
        if (length == 0 || length > ReadableText::LongLineBytes || text[end - 1] == ' ') {
            std::abort();
        }
        start = end + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const char* contentType = ContentTypes[data[0] % (sizeof ContentTypes / sizeof *ContentTypes)];
    // Multiplying spreads the 256 byte values over longer inputs: byte 3 on 100 bytes gives 393 %
    // 100 = 93. An empty input must not reach the modulo.
    const size_t split = input.empty() ? 0 : (data[0] * 131u) % input.size();

    const ReadablePage whole = ReadableText::Make(input, contentType);
    Check(whole);
    // The old page is a prefix of the new one, so it may stop inside a tag or a multibyte
    // character.
    const ReadablePage part = ReadableText::Make(input.substr(0, split), contentType);
    Check(part);

    auto seen = std::make_shared<const std::string>(part.Text);
    auto current = std::make_shared<const std::string>(whole.Text);
    DiffLimits limits;
    limits.MaxLineEdits = 50;
    const TopicChange change = TextDiff::Compare(seen, current, limits);
    std::string oldText;
    std::string newText;
    // Pieces that are neither added nor removed go into both texts. An unchanged "a", a removed
    // "b" and an added "c" rebuild "ab" as old and "ac" as new.
    for (const ChangePiece& piece : change.Pieces) {
        if (piece.Kind != ChangeKind::Added) {
            oldText += piece.Text;
        }
        if (piece.Kind != ChangeKind::Removed) {
            newText += piece.Text;
        }
    }
    // The new text must come back whole in every case, the old one only when the change is not
    // marked Throughout.
    if (newText != *current || (!change.Throughout && oldText != *seen)) {
        std::abort();
    }
    (void)change.FirstAdded(200);
    return 0;
}
