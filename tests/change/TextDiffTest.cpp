/*
 * Runs TextDiff::Compare on pairs of texts and checks the pieces it returns in two ways: as an
 * exact list, with Marked turning each piece into a signed string, and as a whole, with
 * ExpectBothTexts joining the pieces back into the texts they came from. Fixed tables pin down
 * where a change is cut, random edits check that no text is lost, and large inputs check what
 * happens at and below the edit bounds. The last test goes on from the pieces to the short
 * excerpts that a TopicChange makes of its added text.
 */
#include "change/TextDiff.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

std::shared_ptr<const std::string> Text(std::string text) {
    return std::make_shared<const std::string>(std::move(text));
}

// The pieces as "=same", "+added", "-removed", for comparing with a table.
std::vector<std::string> Marked(const TopicChange& change) {
    std::vector<std::string> marked;
    for (const ChangePiece& piece : change.Pieces) {
        // Any kind that is neither Same nor Added gets the minus, so a new ChangeKind would show
        // up here as a removal.
        const char sign = piece.Kind == ChangeKind::Same    ? '='
                          : piece.Kind == ChangeKind::Added ? '+'
                                                            : '-';
        marked.push_back(sign + std::string(piece.Text));
    }
    return marked;
}

// Both texts come back from the pieces: nothing is lost or invented.
void ExpectBothTexts(const TopicChange& change, const std::string& seen,
                     const std::string& current) {
    std::string oldText;
    std::string newText;
    for (const ChangePiece& piece : change.Pieces) {
        // A Same piece goes into both texts, a Removed one only into the old, an Added one only
        // into the new. With "=the ", "-brown", "+red" the old text is "the brown" and the new one
        // "the red".
        if (piece.Kind != ChangeKind::Added) {
            oldText += piece.Text;
        }
        if (piece.Kind != ChangeKind::Removed) {
            newText += piece.Text;
        }
    }
    // A change marked Throughout need not carry the removed text, so the old text can't be rebuilt
    // from it. The new text must be complete even then.
    if (!change.Throughout) {
        EXPECT_EQ(oldText, seen);
    }
    EXPECT_EQ(newText, current);
}

// The rows also fix the form of the list: neighbouring equal lines are joined into one piece, and
// where text is replaced the removed piece comes before the added one.
TEST(TextDiff, LinesThenWords) {
    const struct {
        const char* what;
        std::string seen;
        std::string current;
        std::vector<std::string> pieces;
    } cases[] = {
        {"same", "a\nb\n", "a\nb\n", {"=a\nb\n"}},
        {"both empty", "", "", {}},
        {"first text", "", "x\n", {"+x\n"}},
        {"a post appended", "p1\np2\n", "p1\np2\np3 new\n", {"=p1\np2\n", "+p3 new\n"}},
        {"a post removed", "p1\np2\np3\n", "p1\np3\n", {"=p1\n", "-p2\n", "=p3\n"}},
        {"a line inserted in the middle",
         "head\nA\nB\nfoot\n",
         "head\nA\nnew\nB\nfoot\n",
         {"=head\nA\n", "+new\n", "=B\nfoot\n"}},
        {"a word edited in a line",
         "x\nthe quick brown fox\ny\n",
         "x\nthe quick red fox\ny\n",
         {"=x\nthe quick ", "-brown", "+red", "= fox\ny\n"}},
        {"a line rewritten is shown whole",
         "x\nthe quick brown fox\ny\n",
         "x\nlorem ipsum dolor\ny\n",
         {"=x\n", "-the quick brown fox\n", "+lorem ipsum dolor\n", "=y\n"}},
        {"edits at both ends",
         "a\nkeep 1\nkeep 2\nz\n",
         "b\nkeep 1\nkeep 2\ny\n",
         {"-a\n", "+b\n", "=keep 1\nkeep 2\n", "-z\n", "+y\n"}},
        {"moved line", "1\n2\n3\n4\n", "2\n3\n4\n1\n", {"-1\n", "=2\n3\n4\n", "+1\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TopicChange change = TextDiff::Compare(Text(c.seen), Text(c.current));
        EXPECT_EQ(Marked(change), c.pieces);
        EXPECT_FALSE(change.Throughout);
        // Holds for both kinds of equal texts: two empty ones give no piece at all, two filled
        // ones give a single Same piece.
        EXPECT_EQ(change.HasChanges(), c.seen != c.current);
        ExpectBothTexts(change, c.seen, c.current);
    }
}

// Random edits of random texts: the pieces always give back both texts.
TEST(TextDiff, PiecesAlwaysGiveBackBothTexts) {
    // The fixed seed gives the same texts in every run, so a round number in a failure message is
    // enough to get the case back.
    std::mt19937 random(26);
    const std::vector<std::string> words = {
        "alpha", "beta", "gamma", " ", "\n", "delta", ",", "\xc3\xa9t\xc3\xa9", "42"};
    auto randomText = [&](size_t count) {
        std::string text;
        for (size_t i = 0; i < count; ++i) {
            text += words[random() % words.size()];
        }
        return text + "\n";
    };
    for (int round = 0; round < 300; ++round) {
        const std::string seen = randomText(random() % 60);
        std::string current = seen;
        const int edits = static_cast<int>(random() % 6);
        for (int e = 0; e < edits; ++e) {
            // The + 1 lets an edit fall at the very end and keeps the divisor above zero when
            // earlier edits have erased everything. Positions are bytes, so an edit may cut a
            // two-byte character in half.
            const size_t at = random() % (current.size() + 1);
            if (random() % 2 == 0 && at < current.size()) {
                current.erase(at, 1 + random() % 8);
            } else {
                // Even with zero words this inserts a line break, because randomText ends its text
                // with one.
                current.insert(at, randomText(random() % 5));
            }
        }
        SCOPED_TRACE(round);
        DiffLimits small;
        // Bounds from 1 to 30 are low enough that a round can run past them, so both ways out of
        // Compare are open to the random texts.
        small.MaxLineEdits = 1 + random() % 30;
        small.MaxWordEdits = 1 + random() % 30;
        const TopicChange change = TextDiff::Compare(Text(seen), Text(current), small);
        ExpectBothTexts(change, seen, current);
    }
}

TEST(TextDiff, PastItsBoundsThePageChangedThroughout) {
    std::string seen = "same start\n";
    std::string current = "same start\n";
    for (int i = 0; i < 3000; ++i) {
        // Every line is in both texts, in another order: many edits needed.
        seen += "line " + std::to_string(i) + "\n";
        // 7 and 3000 have no common factor, so each number from 0 to 2999 comes up exactly once: i
        // = 1 gives 7, i = 429 gives 3003 % 3000 = 3.
        current += "line " + std::to_string((i * 7) % 3000) + "\n";
    }
    seen += "same end\n";
    current += "same end\n";
    DiffLimits limits;
    limits.MaxLineEdits = 100;
    const TopicChange change = TextDiff::Compare(Text(seen), Text(current), limits);
    EXPECT_TRUE(change.Throughout);
    ASSERT_EQ(change.Pieces.size(), 3u);
    EXPECT_EQ(change.Pieces[0].Kind, ChangeKind::Same);
    EXPECT_EQ(change.Pieces[1].Kind, ChangeKind::Added);
    EXPECT_EQ(change.Pieces[2].Kind, ChangeKind::Same);
    EXPECT_EQ(change.Pieces[2].Text, "same end\n");
    ExpectBothTexts(change, seen, current);
}

TEST(TextDiff, ARewrittenPageNeedsNoSearch) {
    // Nothing in common: every line is set aside before the comparison, so
    // even a small bound gives the exact answer.
    std::string seen;
    std::string current;
    for (int i = 0; i < 5000; ++i) {
        seen += "old " + std::to_string(i) + "\n";
        current += "new " + std::to_string(i) + "\n";
    }
    DiffLimits limits;
    limits.MaxLineEdits = 10;
    const TopicChange change = TextDiff::Compare(Text(seen), Text(current), limits);
    EXPECT_FALSE(change.Throughout);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(Marked(change), (std::vector<std::string>{"-" + seen, "+" + current}));
}

TEST(TopicChange, FirstAddedForBubblesAndHints) {
    const std::string seen = "Thread\npost one\n";
    const std::string current = "Thread\npost one\nBob wrote:\nI fixed it, see the photo.\n";
    const TopicChange change = TextDiff::Compare(Text(seen), Text(current));
    EXPECT_EQ(change.FirstAdded(), "Bob wrote:\nI fixed it, see the photo.");
    // The fifteenth character falls inside "fixed". The cut goes back to the end of the first
    // line, so the "I" is dropped as well.
    EXPECT_EQ(change.FirstAdded(15), "Bob wrote:\xe2\x80\xa6");
    // Eight characters reach into "wrote", so the cut goes back to the blank before it.
    EXPECT_EQ(change.FirstAdded(8), "Bob\xe2\x80\xa6");
    EXPECT_EQ(change.FirstAddedLines(1), std::vector<std::string>{"Bob wrote:"});
    EXPECT_EQ(change.FirstAddedPassage(), "Bob wrote:");

    // A word changed inside a line: the whole line is what is shown.
    const TopicChange edited =
        TextDiff::Compare(Text("a\nprice 10 euro today\nb\n"), Text("a\nprice 12 euro today\nb\n"));
    EXPECT_EQ(edited.FirstAdded(), "price 12 euro today");
    // The passage is only the piece that was added, while FirstAdded widens it to the line around
    // it.
    EXPECT_EQ(edited.FirstAddedPassage(), "12");

    // Characters, not bytes, are counted.
    const std::string cyrillic = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 ";
    std::string line;
    for (int i = 0; i < 40; ++i) {
        line += cyrillic;
    }
    const TopicChange longLine = TextDiff::Compare(Text("x\n"), Text("x\n" + line + "\n"));
    const std::string shown = longLine.FirstAdded(200);
    EXPECT_EQ(shown.substr(shown.size() - 3), "\xe2\x80\xa6");
    // 28 words of 6 letters and a blank fit in 200 characters.
    EXPECT_EQ(shown.size() - 3, 28 * cyrillic.size() - 1);

    // Only removed, or nothing: no added text.
    const TopicChange removed = TextDiff::Compare(Text("a\nb\n"), Text("a\n"));
    // An empty excerpt therefore doesn't mean that nothing changed; HasChanges has to be asked.
    EXPECT_TRUE(removed.HasChanges());
    EXPECT_EQ(removed.FirstAdded(), "");
    EXPECT_TRUE(removed.FirstAddedLines(3).empty());
    EXPECT_EQ(removed.FirstAddedPassage(), "");
}

} // namespace
