#include "change/ReadableText.h"

#include "change/HtmlParserFunctions.h"
#include "change/PageCharset.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <unordered_map>

namespace {

// Elements whose content is no text for the reader.
constexpr std::array<std::string_view, 7> Skipped = {"head",     "noscript", "script", "style",
                                                     "template", "title",    "svg"};
// Elements whose content keeps its blanks and line breaks.
constexpr std::array<std::string_view, 4> Preformatted = {"listing", "plaintext", "pre", "xmp"};
// Elements that stand on lines of their own.
constexpr std::array<std::string_view, 44> Blocks = {
    "address", "article", "aside",  "blockquote", "body",   "caption", "center",   "dd",
    "details", "dialog",  "dir",    "div",        "dl",     "dt",      "fieldset", "figcaption",
    "figure",  "footer",  "form",   "h1",         "h2",     "h3",      "h4",       "h5",
    "h6",      "header",  "hgroup", "hr",         "html",   "legend",  "li",       "listing",
    "main",    "menu",    "nav",    "ol",         "option", "p",       "pre",      "section",
    "summary", "table",   "tr",     "ul"};

enum ElementClass : uint8_t {
    Plain = 0,
    Skip = 1,
    Pre = 2,
    Block = 4,
    Cell = 8,
    LineBreak = 16,
};

// What an element does to the text; looked up once per start and end tag.
uint8_t ClassOf(std::string_view name) {
    static const std::unordered_map<std::string_view, uint8_t> classes = [] {
        std::unordered_map<std::string_view, uint8_t> table;
        for (std::string_view n : Skipped) {
            table[n] |= Skip;
        }
        for (std::string_view n : Preformatted) {
            table[n] |= Pre;
        }
        for (std::string_view n : Blocks) {
            table[n] |= Block;
        }
        table["td"] |= Cell;
        table["th"] |= Cell;
        table["br"] |= LineBreak;
        return table;
    }();
    const auto found = classes.find(name);
    return found == classes.end() ? uint8_t{Plain} : found->second;
}

std::string_view NameOf(const xmlChar* name) {
    return name == nullptr ? std::string_view{} : reinterpret_cast<const char*>(name);
}

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Collects the text from the parser's events.
class TextBuilder {
public:
    explicit TextBuilder(std::string& out) : out(out) {}

    bool Full() const { return full; }

    void Start(std::string_view name) {
        const uint8_t kind = ClassOf(name);
        if ((kind & Skip) != 0) {
            ++skipDepth;
            return;
        }
        if ((kind & (LineBreak | Block)) != 0) {
            Break();
        } else if ((kind & Cell) != 0) {
            pendingSpace = true;
        }
        if ((kind & Pre) != 0) {
            ++preDepth;
        }
    }

    void End(std::string_view name) {
        const uint8_t kind = ClassOf(name);
        if ((kind & Skip) != 0) {
            skipDepth -= skipDepth > 0 ? 1 : 0;
            return;
        }
        if ((kind & Pre) != 0) {
            preDepth -= preDepth > 0 ? 1 : 0;
        }
        if ((kind & Block) != 0) {
            Break();
        } else if ((kind & Cell) != 0) {
            pendingSpace = true;
        }
    }

    void Characters(const char* text, size_t size) {
        if (skipDepth > 0 || full) {
            return;
        }
        size_t i = 0;
        while (i < size && !full) {
            size_t j = i;
            while (j < size && !IsSpecial(static_cast<unsigned char>(text[j]))) {
                ++j;
            }
            if (j > i) {
                Word(text + i, j - i);
                i = j;
                continue;
            }
            const auto c = static_cast<unsigned char>(text[i]);
            if (c == 0xC2) {
                // A no-break space reads as a blank; other characters of
                // that lead byte are ordinary.
                if (i + 1 < size && static_cast<unsigned char>(text[i + 1]) == 0xA0) {
                    Blank();
                    i += 2;
                } else {
                    Word(text + i, 1);
                    ++i;
                }
                continue;
            }
            if (preDepth > 0 && c == '\n') {
                Break();
            } else if (preDepth == 0 || c != '\r') {
                Blank();
            }
            ++i;
        }
    }

    // Ends the line under way, if it holds anything.
    void Break() {
        pendingSpace = false;
        while (out.size() > lineStart && out.back() == ' ') {
            out.pop_back();
        }
        if (out.size() > lineStart && !full) {
            out += '\n';
            lineStart = out.size();
        }
    }

private:
    static bool IsSpecial(unsigned char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == 0xC2;
    }

    // Blanks count in a <pre> (its indentation; Break trims the ends);
    // elsewhere a run of them is one, and only between words.
    void Blank() {
        if (preDepth > 0) {
            Append(" ", 1);
        } else {
            pendingSpace = true;
        }
    }

    void Word(const char* text, size_t size) {
        if (preDepth == 0) {
            if (pendingSpace && out.size() > lineStart) {
                Append(" ", 1);
            }
            pendingSpace = false;
        }
        Append(text, size);
    }

    // Adds text to the line under way, breaking lines that grow too long
    // and stopping for good at the bound on the whole text.
    void Append(const char* text, size_t size) {
        while (size > 0 && !full) {
            const size_t lineLength = out.size() - lineStart;
            if (lineLength + size > ReadableText::LongLineBytes) {
                if (size == 1 && *text == ' ') {
                    NewLine(); // the blank becomes the break
                    return;
                }
                if (BreakAtLastBlank()) {
                    continue;
                }
                // A word longer than a line: cut between two characters.
                const size_t take =
                    CharBoundary(text, size, ReadableText::LongLineBytes - lineLength);
                if (take == 0) {
                    NewLine();
                    continue;
                }
                AppendBounded(text, take);
                text += take;
                size -= take;
                NewLine();
                continue;
            }
            AppendBounded(text, size);
            return;
        }
    }

    void AppendBounded(const char* text, size_t size) {
        // Room is kept for the last line break.
        if (out.size() + size + 1 > ReadableText::MaxTextBytes) {
            const size_t room = ReadableText::MaxTextBytes - 1 - out.size();
            out.append(text, CharBoundary(text, size, room));
            Break();
            full = true;
            return;
        }
        out.append(text, size);
    }

    // The most bytes of text, at most `most`, that end between characters.
    static size_t CharBoundary(const char* text, size_t size, size_t most) {
        if (most >= size) {
            return size;
        }
        size_t take = most;
        while (take > 0 && IsContinuation(static_cast<unsigned char>(text[take]))) {
            --take;
        }
        return take;
    }

    void NewLine() {
        while (out.size() > lineStart && out.back() == ' ') {
            out.pop_back();
        }
        if (out.size() > lineStart) {
            out += '\n';
            lineStart = out.size();
        }
    }

    // Turns the line's last blank into a break when it lies in the line's
    // last quarter, so that the words before it keep their line.
    bool BreakAtLastBlank() {
        const size_t from = lineStart + ReadableText::LongLineBytes * 3 / 4;
        size_t at = out.size();
        while (at > from && out[at - 1] != ' ') {
            --at;
        }
        if (at <= from) {
            return false;
        }
        out[at - 1] = '\n';
        lineStart = at;
        return true;
    }

    std::string& out;
    size_t lineStart = 0;
    int skipDepth = 0;
    int preDepth = 0;
    bool pendingSpace = false;
    bool full = false;
};

void OnStart(void* context, const xmlChar* name, const xmlChar**) {
    static_cast<TextBuilder*>(context)->Start(NameOf(name));
}

void OnEnd(void* context, const xmlChar* name) {
    static_cast<TextBuilder*>(context)->End(NameOf(name));
}

void OnCharacters(void* context, const xmlChar* text, int size) {
    if (size > 0) {
        static_cast<TextBuilder*>(context)->Characters(reinterpret_cast<const char*>(text),
                                                       static_cast<size_t>(size));
    }
}

struct ContextDeleter {
    const HtmlLibrary::Functions* Parser;
    void operator()(htmlParserCtxtPtr context) const { Parser->FreeParserCtxt(context); }
};

} // namespace

ReadablePage ReadableText::Make(std::string_view body, std::string_view contentType) {
    ReadablePage page;
    page.Charset = PageCharset::Detect(body, contentType);
    std::string utf8;
    page.Replaced = PageCharset::ToUtf8(body, page.Charset, utf8);
    return Read(utf8, std::move(page));
}

ReadablePage ReadableText::MakeAndRelease(std::string&& body, std::string_view contentType) {
    ReadablePage page;
    page.Charset = PageCharset::Detect(body, contentType);
    std::string utf8;
    page.Replaced = PageCharset::ToUtf8(body, page.Charset, utf8);
    std::string{}.swap(body);
    return Read(utf8, std::move(page));
}

ReadablePage ReadableText::Read(std::string& utf8, ReadablePage page) {
    const HtmlLibrary::Lease parser = HtmlLibrary::Hold();
    htmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.startElement = &OnStart;
    sax.endElement = &OnEnd;
    sax.characters = &OnCharacters;
    sax.ignorableWhitespace = &OnCharacters;
    sax.cdataBlock = &OnCharacters;

    std::string& text = page.Text;
    text.reserve(std::min(utf8.size() / 2 + 64, MaxTextBytes));
    TextBuilder builder(text);
    if (utf8.empty()) {
        return page;
    }
    if (utf8.size() > static_cast<size_t>(INT_MAX)) {
        utf8.resize(static_cast<size_t>(INT_MAX)); // never with pages of the fetch's bound
    }
    std::unique_ptr<htmlParserCtxt, ContextDeleter> context(
        parser->CreateMemoryParserCtxt(utf8.data(), static_cast<int>(utf8.size())),
        ContextDeleter{parser.get()});
    if (!context || context->sax == nullptr) {
        throw std::bad_alloc();
    }
    std::memcpy(context->sax, &sax, sizeof sax);
    context->userData = &builder;
    // The page's own <meta> charset was taken into account already: the
    // parser gets UTF-8 and is to keep it. No network, no error output.
    parser->CtxtUseOptions(context.get(), HTML_PARSE_RECOVER | HTML_PARSE_NOERROR |
                                          HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                                          HTML_PARSE_IGNORE_ENC);
    parser->SwitchEncoding(context.get(), XML_CHAR_ENCODING_UTF8);
    parser->ParseDocument(context.get());
    builder.Break();
    if (context->myDoc != nullptr) {
        parser->FreeDoc(context->myDoc);
        context->myDoc = nullptr;
    }
    page.Cut = builder.Full();
    if (text.capacity() - text.size() > (size_t{64} << 10)) {
        text.shrink_to_fit();
    }
    return page;
}
