#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// What a passage of the change is.
enum class ChangeKind : uint8_t {
    Same,    // in both texts
    Added,   // only in the current text
    Removed, // only in the text the user last saw
};

// One passage of a change. Passages hold whole lines where whole lines
// changed and words inside an edited line; a passage may span several
// lines (it then holds the '\n's between them).
struct ChangePiece {
    ChangeKind Kind = ChangeKind::Same;
    std::string_view Text; // UTF-8, inside one of the change's texts
};

// The change of a topic's readable text since the user last saw it: the
// current text in order, with what was added marked and what was removed
// put where it stood. Reading the Same and Added pieces in order gives the
// current text; the Same and Removed pieces give the seen one.
//
// Immutable once made, and it keeps the texts its pieces point into alive:
// a window may hold on to one while the monitor moves to a newer one.
class TopicChange {
public:
    TopicChange() = default;
    TopicChange(std::shared_ptr<const std::string> seen,
                std::shared_ptr<const std::string> current);

    std::vector<ChangePiece> Pieces;
    // The texts were too different to compare within the diff's bounds: the
    // page changed throughout. Pieces then hold the whole current text as
    // one Added piece.
    bool Throughout = false;

    const std::string& SeenText() const { return *seen; }
    const std::string& CurrentText() const { return *current; }

    // Whether any piece was added or removed.
    bool HasChanges() const;

    // The current text's whole lines that hold added text, in order, joined
    // by '\n', as many as fit in about maxChars characters; when more is
    // left, or the first line alone is longer (then cut at a word), "…"
    // ends it. Empty when nothing was added.
    std::string FirstAdded(size_t maxChars = 200) const;
    // The first `n` of those lines, each whole.
    std::vector<std::string> FirstAddedLines(size_t n) const;
    // The first added passage as it stands in the current text, for a link
    // to it (a text fragment): its first line, without the blanks around it.
    // Empty when nothing was added.
    std::string FirstAddedPassage() const;

private:
    std::shared_ptr<const std::string> seen;
    std::shared_ptr<const std::string> current;
};
