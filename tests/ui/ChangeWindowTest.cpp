// "What changed": the page with its changes marked, moving between them,
// finding text, and the topic's commands.
#include "ui/ChangeWindow.h"

#include "change/TopicChange.h"
#include "engine/Monitor.h"

#include "support/gui/MainFrmTestSupport.h"
#include "ui/FormStyle.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using MainFrmTest::Child;

namespace {

// A change made of (kind, text) pieces; the texts of the Same and Added
// pieces make the current text.
std::shared_ptr<TopicChange>
MakeChange(const std::vector<std::pair<ChangeKind, std::string>>& parts) {
    // The seen text is rebuilt from the Same and Removed pieces, the current text from the Same
    // and Added ones, so a Same piece goes into both.
    std::string seen;
    std::string current;
    for (const auto& [kind, text] : parts) {
        if (kind != ChangeKind::Added)
            seen += text;
        if (kind != ChangeKind::Removed)
            current += text;
    }
    // Removed pieces point into the seen text, the others into the current.
    auto change = std::make_shared<TopicChange>(std::make_shared<const std::string>(seen),
                                                std::make_shared<const std::string>(current));
    // One running offset for each text. With the fixture's pieces both stand at 25 after the
    // first; "edited" is then cut from the seen text at 25 and "changed" from the current text,
    // also at 25.
    size_t inSeen = 0;
    size_t inCurrent = 0;
    for (const auto& [kind, text] : parts) {
        if (kind == ChangeKind::Removed) {
            // The view is cut from the text the change gives out, not from the local string, which
            // is gone when this function returns.
            change->Pieces.push_back(
                {kind, std::string_view(change->SeenText()).substr(inSeen, text.size())});
            inSeen += text.size();
        } else {
            change->Pieces.push_back(
                {kind, std::string_view(change->CurrentText()).substr(inCurrent, text.size())});
            inCurrent += text.size();
            // Unchanged text is cut from the current text but fills the same room in the seen one.
            // Without this step the next Removed piece would be cut too early.
            if (kind == ChangeKind::Same)
                inSeen += text.size();
        }
    }
    return change;
}

// Built anew for each test: one new topic at index 0, a window on it, and a change that no test
// has shown yet. Its three marked pieces make two changes, since "edited" and "changed" touch.
struct ChangeWindowTest : testing::Test {
    ChangeWindowTest() {
        engine.Pause();
        engine.AddTopic("Forum thread", "", "http://127.0.0.1:9/thread");
        // Set by hand, as no check runs here; marking the topic as read needs a state to change
        // from.
        engine.Topics()[0].State = tsNew;
        window = std::make_unique<ChangeWindow>(engine, 0, [this](int index) { opened << index; });
        change = MakeChange({{ChangeKind::Same, "First post.\nSecond post, "},
                             {ChangeKind::Removed, "edited"},
                             {ChangeKind::Added, "changed"},
                             {ChangeKind::Same, " later.\n"},
                             {ChangeKind::Same, std::string(40, 'x') + "\n"},
                             {ChangeKind::Added, "A new post by Ümit.\n"}});
    }

    QTextCharFormat FormatAt(int position) const {
        // A cursor's charFormat() is that of the character before it, hence the step of one: for
        // position 25 the cursor goes to 26 and reads the "e" of "edited", where 25 would read the
        // space before it. A text that was not found (-1) would give the format of the first
        // character.
        QTextCursor cursor(window->View()->document());
        cursor.setPosition(position + 1);
        return cursor.charFormat();
    }

    // Declared before the window, which is built on it, so that it is destroyed after the window.
    Monitor engine;
    std::unique_ptr<ChangeWindow> window;
    std::shared_ptr<TopicChange> change;
    QList<int> opened;
};

TEST_F(ChangeWindowTest, MarksAddedAndRemovedTextAndStartsAtTheFirstChange) {
    window->ShowChange(change);
    const QString text = window->View()->toPlainText();
    EXPECT_EQ(text, QStringLiteral("First post.\nSecond post, editedchanged later.\n") +
                        QString(40, QLatin1Char('x')) + QStringLiteral("\nA new post by Ümit.\n"));
    // In the shown text, where removed words stay in place, these are 25, 31 and 87: 12 + 13
    // characters come before "edited", 6 more before "changed", then 7 + 8 + 41 before the new
    // post.
    const int removed = int(text.indexOf(QStringLiteral("edited")));
    const int added = int(text.indexOf(QStringLiteral("changed")));
    const int post = int(text.indexOf(QStringLiteral("A new post")));
    EXPECT_TRUE(FormatAt(removed).fontStrikeOut());
    EXPECT_EQ(FormatAt(removed).foreground().color(), QColor(192, 0, 0));
    EXPECT_EQ(FormatAt(added).background().color(), QColor(198, 239, 206));
    EXPECT_FALSE(FormatAt(added).fontStrikeOut());
    EXPECT_EQ(FormatAt(post).background().color(), QColor(198, 239, 206));
    // The brush's style is compared because an unset brush still reports a colour.
    EXPECT_EQ(FormatAt(0).background().style(), Qt::NoBrush) << "unchanged text is plain";

    // The removed and added words next to each other are one change.
    EXPECT_EQ(window->View()->textCursor().position(), removed);
    EXPECT_TRUE(window->NextChange());
    EXPECT_EQ(window->View()->textCursor().position(), post);
    // At the last change the move is refused and the cursor stays there, so the next step back
    // reaches the first change.
    EXPECT_FALSE(window->NextChange());
    EXPECT_TRUE(window->PreviousChange());
    EXPECT_EQ(window->View()->textCursor().position(), removed);
    EXPECT_FALSE(window->PreviousChange());
    EXPECT_TRUE(
        Child<QLabel>(*window, "ChangeStatus")->text().startsWith(QStringLiteral("2 changes")));
}

TEST_F(ChangeWindowTest, FindsTextAndCopiesTheSelection) {
    window->ShowChange(change);
    // The lower-case "ü" has to match "Ü": case is ignored beyond ASCII too.
    EXPECT_TRUE(window->Find(QStringLiteral("ümit")));
    EXPECT_EQ(window->View()->textCursor().selectedText(), QStringLiteral("Ümit"));
    // Past the last hit the search starts over from the top.
    EXPECT_TRUE(window->Find(QStringLiteral("post")));
    // "Ümit" stands after all three places with "post", so the search before this one already had
    // to wrap.
    EXPECT_TRUE(window->Find(QStringLiteral("post")));
    EXPECT_FALSE(window->Find(QStringLiteral("not there")));
    window->Find(QStringLiteral("Second"));
    // What is copied is the selection that the search just left.
    Child<QPushButton>(*window, "CopyButton")->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Second"));
}

TEST_F(ChangeWindowTest, OpenAndMarkAsReadActOnTheTopic) {
    window->ShowChange(change);
    Child<QPushButton>(*window, "OpenButton")->click();
    // The index is the one the window was built with.
    EXPECT_EQ(opened, QList<int>{0});
    Child<QPushButton>(*window, "MarkReadButton")->click();
    EXPECT_EQ(engine.Topics()[0].State, tsRead);
    // Read: the window follows the monitor, which has nothing new to show.
    EXPECT_TRUE(window->View()->toPlainText().isEmpty());
    EXPECT_EQ(Child<QLabel>(*window, "ChangeStatus")->text(),
              QStringLiteral("Nothing is new on this page since you read it."));
}

TEST_F(ChangeWindowTest, APageThatChangedThroughoutSaysSo) {
    auto throughout = MakeChange({{ChangeKind::Added, "All of it is new.\n"}});
    // The flag decides the status line: the single Added piece would otherwise be counted as a
    // change.
    throughout->Throughout = true;
    window->ShowChange(throughout);
    EXPECT_EQ(Child<QLabel>(*window, "ChangeStatus")->text(),
              QStringLiteral("The page changed throughout."));
    EXPECT_EQ(window->View()->toPlainText(), QStringLiteral("All of it is new.\n"));
}

// A page's ground and text as light and dark themes give them.
QPalette PagePalette(QColor base, QColor text) {
    QPalette palette;
    // A widget takes its colours from the Active or the Inactive group depending on whether its
    // window has the focus, so both are set.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::Text, text);
    }
    return palette;
}

TEST_F(ChangeWindowTest, MarkedTextReadsOnLightAndDarkPagesAndFollowsAThemeChange) {
    const struct {
        const char* name;
        QPalette palette;
    } themes[] = {{"white", PagePalette(Qt::white, Qt::black)},
                  {"dark", PagePalette(QColor(0x24, 0x24, 0x24), QColor(0xee, 0xee, 0xee))},
                  {"dark grey", PagePalette(QColor(0x3d, 0x3d, 0x3d), Qt::white)}};
    const auto expectReadable = [&](const QPalette& palette) {
        const QString text = window->View()->toPlainText();
        const QColor page = palette.color(QPalette::Base);
        const QTextCharFormat removed = FormatAt(int(text.indexOf(QStringLiteral("edited"))));
        EXPECT_TRUE(removed.fontStrikeOut());
        // 4.5 is the WCAG minimum for normal text. The dark red (192, 0, 0) has about 6.5 on white
        // but only about 2.4 on the dark page, so one fixed colour cannot pass for all themes.
        EXPECT_GE(FormStyle::ContrastRatio(removed.foreground().color(), page), 4.5);
        for (const char* added : {"changed", "A new post"}) {
            const QTextCharFormat format = FormatAt(int(text.indexOf(QLatin1String(added))));
            const QColor ground = format.background().color();
            EXPECT_NE(ground, page) << added << " is marked";
            // Text without a foreground of its own is drawn in the palette's text colour, so that
            // is what must read on the mark.
            const QColor ink = format.foreground().style() == Qt::NoBrush
                                   ? palette.color(QPalette::Text)
                                   : format.foreground().color();
            EXPECT_GE(FormStyle::ContrastRatio(ink, ground), 4.5) << added;
        }
    };
    for (const auto& theme : themes) {
        SCOPED_TRACE(theme.name);
        window->setPalette(theme.palette);
        window->ShowChange(change);
        expectReadable(theme.palette);
    }

    // The theme changes while the window is open: the marks follow, the
    // cursor stays at the change it was on.
    window->setPalette(themes[0].palette);
    window->ShowChange(change);
    // Off the first change, where ShowChange puts the cursor; a redraw that started over would
    // otherwise go unnoticed.
    ASSERT_TRUE(window->NextChange());
    const int at = window->View()->textCursor().position();
    // No ShowChange follows: the window has to redo its marks on the palette change alone.
    window->setPalette(themes[1].palette);
    SCOPED_TRACE("after the change of theme");
    expectReadable(themes[1].palette);
    EXPECT_EQ(window->View()->textCursor().position(), at);
}

// For a person to look at (POSTWARDEN_SHOTS names the folder).
TEST_F(ChangeWindowTest, DISABLED_Screenshot) {
    // GoogleTest skips tests with the DISABLED_ prefix unless told to run them too.
    window->ShowChange(change);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTest::qWait(300);
    MainFrmTest::Screenshot(QStringLiteral("change-window"));
}

} // namespace
