#include "change/TopicChange.h"

#include <algorithm>
#include <utility>

namespace {

const std::shared_ptr<const std::string>& NoText() {
    static const auto empty = std::make_shared<const std::string>();
    return empty;
}

bool IsUtf8Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Characters (code points) in UTF-8 text.
size_t CharCount(std::string_view text) {
    return static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return !IsUtf8Continuation(c); }));
}

// The longest start of `text` with at most `maxChars` characters, ending
// before a blank when there is one in it.
std::string_view CutAtWord(std::string_view text, size_t maxChars) {
    size_t chars = 0;
    size_t end = 0;
    while (end < text.size()) {
        if (!IsUtf8Continuation(text[end]) && chars++ == maxChars) {
            break;
        }
        ++end;
    }
    std::string_view head = text.substr(0, end);
    if (end < text.size()) {
        const size_t blank = head.find_last_of(' ');
        if (blank != std::string_view::npos && blank > 0) {
            head = head.substr(0, blank);
        }
    }
    while (!head.empty() && head.back() == ' ') {
        head.remove_suffix(1);
    }
    return head;
}

std::string_view Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t\n");
    return text.substr(first, last - first + 1);
}

} // namespace

TopicChange::TopicChange(std::shared_ptr<const std::string> seenText,
                         std::shared_ptr<const std::string> currentText)
    : seen(seenText ? std::move(seenText) : NoText()),
      current(currentText ? std::move(currentText) : NoText()) {}

bool TopicChange::HasChanges() const {
    return std::any_of(Pieces.begin(), Pieces.end(), [](const ChangePiece& piece) {
        return piece.Kind != ChangeKind::Same && !piece.Text.empty();
    });
}

std::vector<std::string> TopicChange::FirstAddedLines(size_t n) const {
    std::vector<std::string> lines;
    if (n == 0 || !current) {
        return lines;
    }
    // Walk the current text (Same and Added pieces) and collect the lines
    // that hold any added character.
    const std::string_view text = *current;
    size_t offset = 0;                         // where the next current piece starts in the text
    size_t lastTaken = std::string_view::npos; // start of the last line taken
    for (const ChangePiece& piece : Pieces) {
        if (piece.Kind == ChangeKind::Removed) {
            continue;
        }
        const size_t begin = offset;
        offset += piece.Text.size();
        if (piece.Kind != ChangeKind::Added) {
            continue;
        }
        size_t at = begin;
        while (at < offset && lines.size() < n) {
            const size_t lineStart = at == 0 ? 0 : text.rfind('\n', at - 1) + 1;
            size_t lineEnd = text.find('\n', at);
            if (lineEnd == std::string_view::npos) {
                lineEnd = text.size();
            }
            // A piece that starts with the line break ending the line before
            // adds nothing to that line.
            const bool onlyBreak = at == lineEnd;
            if (!onlyBreak && lineStart != lastTaken) {
                const std::string_view line = Trimmed(text.substr(lineStart, lineEnd - lineStart));
                if (!line.empty()) {
                    lines.emplace_back(line);
                }
                lastTaken = lineStart;
            }
            at = lineEnd + 1;
        }
        if (lines.size() >= n) {
            break;
        }
    }
    return lines;
}

std::string TopicChange::FirstAdded(size_t maxChars) const {
    static constexpr std::string_view Ellipsis = "\xE2\x80\xA6"; // …
    // One more line than can fit tells whether anything is left out.
    const std::vector<std::string> lines = FirstAddedLines(std::max<size_t>(maxChars, 1) + 1);
    std::string out;
    size_t chars = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const size_t length = CharCount(lines[i]);
        const size_t joined = chars + (out.empty() ? 0 : 1) + length;
        if (joined <= maxChars) {
            if (!out.empty()) {
                out += '\n';
            }
            out += lines[i];
            chars = joined;
            continue;
        }
        if (out.empty()) {
            out = CutAtWord(lines[i], maxChars);
        }
        out += Ellipsis;
        break;
    }
    return out;
}

std::string TopicChange::FirstAddedPassage() const {
    for (const ChangePiece& piece : Pieces) {
        if (piece.Kind != ChangeKind::Added) {
            continue;
        }
        std::string_view text = Trimmed(piece.Text);
        if (text.empty()) {
            continue;
        }
        text = text.substr(0, text.find('\n'));
        return std::string(Trimmed(text));
    }
    return {};
}
