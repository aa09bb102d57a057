// The topic button list against the topic table: buttons, tags, captions,
// the state squares and the caption fill.
#include "engine/Monitor.h"
#include "support/gui/MainFrmTestSupport.h"

#include "ui/FlatTitlebar.h"
#include "ui/Pictures.h"
#include "ui/TMainFrm.h"
#include "ui/TopicButton.h"
#include "ui/TopicList.h"

#include <QFontMetrics>
#include <QImage>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace MainFrmTest;

namespace {

// Checks the topic buttons, and the window around them, against the engine's topic table. Tests
// write topics straight into the table and then build the buttons themselves, so the two can be
// out of step on purpose. State changes go through the engine's ShowTopicState, which applies the
// rule for new topics to the table and shows the result on a button if there is one. Tests that
// depend on layout show the window first and wait, because widths and the scroll bar settle in the
// event loop.
class TopicListTest : public ::testing::Test {
protected:
    // Leaves the window hidden. Showing it builds the list, so a test that shows it does so before
    // adding topics; otherwise its own BuildTopicButtons would add a second set of buttons.
    void SetUp() override { frm = MakeMainFrm(); }
    void TearDown() override { CancelModalWatches(); }

    // Fills the table only; a button appears when the test builds the list. The state is set on
    // back(), which relies on AddTopic appending.
    void Add(const char* name, uint8_t state = tsRead) {
        AddTopic(frm.Engine().Topics(), name, "", ClosedUrl().toStdString());
        frm.Engine().Topics().back().State = state;
    }

    MainFrmUnderTest frm;
};

TEST_F(TopicListTest, BuildCreatesOneButtonPerTopicInTableOrder) {
    Add("alpha", tsRead);
    Add("beta", tsNew);
    Add("gamma", tsFailed);
    frm.ScrollBox1()->BuildTopicButtons();

    const auto buttons = frm.ScrollBox1()->Buttons();
    ASSERT_EQ(buttons.size(), 3);
    const char* names[] = {"alpha", "beta", "gamma"};
    // In step with the states added above: read is green, new is red, failed is grey.
    const int glyphs[] = {Pictures::StateGreen, Pictures::StateRed, Pictures::StateGrey};
    for (int i = 0; i < 3; ++i) {
        TopicButton* b = buttons[i];
        EXPECT_EQ(b->Tag, i);
        EXPECT_EQ(b->objectName(), QStringLiteral("Newbtn%1").arg(i));
        // Rows are 16 pixels high without gaps, so the third button starts at y = 32.
        EXPECT_EQ(b->geometry(), QRect(0, 16 * i, frm.ScrollBox1()->width(), 16));
        EXPECT_EQ(Trimmed(b->text()), QString::fromLatin1(names[i]));
        EXPECT_EQ(b->toolTip(), ClosedUrl());
        EXPECT_EQ(GlyphOf(b), glyphs[i]) << i;
    }
    // The states themselves are left as they were loaded.
    EXPECT_EQ(frm.Engine().Topics()[1].State, tsNew);
    EXPECT_EQ(frm.Engine().Topics()[2].State, tsFailed);

    // Clearing takes away the buttons and leaves the topics in the table.
    frm.ScrollBox1()->ClearTopicButtons();
    EXPECT_TRUE(frm.ScrollBox1()->Buttons().isEmpty());
    EXPECT_EQ(frm.Engine().Topics().size(), 3u);
}

// With keepNew a topic that is new stays new whatever state arrives; otherwise the given state is
// stored. In all these cases the result is true exactly when the topic ends up new.
TEST_F(TopicListTest, ShowTopicStateFollowsTheKeepNewRule) {
    const struct {
        const char* what;
        uint8_t before;
        uint8_t state;
        bool keepNew;
        bool result;
        // The state in the table afterwards. It can differ from `state`: the first case passes
        // tsFailed and still ends with tsNew.
        uint8_t after;
        int glyph;
    } cases[] = {
        {"failed harvest keeps a new topic new", tsNew, tsFailed, true, true, tsNew,
         Pictures::StateRed},
        {"mark as read makes a new topic read", tsNew, tsRead, false, false, tsRead,
         Pictures::StateGreen},
        {"state 2 is stored, the glyph stays", tsRead, 2, true, false, 2, Pictures::StateGreen},
        {"a read topic turns new", tsRead, tsNew, true, true, tsNew, Pictures::StateRed},
        {"a read topic fails", tsRead, tsFailed, true, false, tsFailed, Pictures::StateGrey},
        {"a failed topic is read again", tsFailed, tsRead, true, false, tsRead,
         Pictures::StateGreen},
        {"keepNew false also turns new", tsFailed, tsNew, false, true, tsNew, Pictures::StateRed},
    };
    for (const auto& c : cases) {
        // Each case starts with one fresh topic and one fresh button, so index 0 is always right
        // and nothing carries over from the case before.
        frm.ScrollBox1()->ClearTopicButtons();
        frm.Engine().Topics().clear();
        Add("topic", c.before);
        frm.ScrollBox1()->BuildTopicButtons();
        EXPECT_EQ(frm.Engine().ShowTopicState(0, c.state, c.keepNew), c.result) << c.what;
        EXPECT_EQ(frm.Engine().Topics()[0].State, c.after) << c.what;
        EXPECT_EQ(GlyphOf(frm.ScrollBox1()->FindButton(0)), c.glyph) << c.what;
    }
}

TEST_F(TopicListTest, ShowTopicStateWithoutAButtonFollowsTheSameRule) {
    Add("no button");
    // The answer is the state rule's, button or not, so a topic that turns
    // new while the list is being rebuilt still reaches the notification.
    EXPECT_TRUE(frm.Engine().ShowTopicState(0, tsNew, true));
    EXPECT_EQ(frm.Engine().Topics()[0].State, tsNew);
    // Now new: keepNew answers true without any button to paint.
    EXPECT_TRUE(frm.Engine().ShowTopicState(0, tsRead, true));
    EXPECT_EQ(frm.Engine().Topics()[0].State, tsNew);
    // Outside the table: nothing happens.
    EXPECT_FALSE(frm.Engine().ShowTopicState(5, tsNew, false));
    // There is no topic 5 and no button for it; the call must simply return.
    frm.ScrollBox1()->SetTopicFontColor(5, Qt::red);
}

TEST_F(TopicListTest, FontColourReachesEveryButtonOfTheTopic) {
    frm->show(); // before the topics: the first showing builds the list
    ASSERT_TRUE(QTest::qWaitFor([&] { return frm->isVisible(); }, WaitMs));
    Add("one");
    Add("two");
    frm.ScrollBox1()->BuildTopicButtons();
    const QColor initial = frm.ScrollBox1()->FindButton(1)->FontColour();
    frm.ScrollBox1()->SetTopicFontColor(0, QColor(255, 0, 0));
    EXPECT_EQ(frm.ScrollBox1()->FindButton(0)->FontColour(), QColor(255, 0, 0));
    EXPECT_EQ(frm.ScrollBox1()->FindButton(1)->FontColour(), initial);

    // The red must actually be painted, not only stored.
    QImage shot = frm.ScrollBox1()->FindButton(0)->grab().toImage();
    // The topic is read, so its state square is green and does not add to this count.
    int red = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            QColor c = shot.pixelColor(x, y);
            // The limits accept clear red only and pass over the paler blends at the letters'
            // edges. The comparison adds 1 or 0.
            red += c.red() > 180 && c.green() < 90 && c.blue() < 90;
        }
    EXPECT_GT(red, 5) << "caption not drawn in red";
}

TEST_F(TopicListTest, ASecondBuildWithoutAClearKeepsBothButtonsOfATopic) {
    Add("one");
    Add("two", tsNew);
    frm.ScrollBox1()->BuildTopicButtons();
    const auto first = frm.ScrollBox1()->Buttons();
    frm.ScrollBox1()->BuildTopicButtons();
    // The order is one, two, one, two: topic 0 has buttons 0 and 2, topic 1 has buttons 1 and 3.
    const auto all = frm.ScrollBox1()->Buttons();
    ASSERT_EQ(all.size(), 4);
    // This compares pointers: the first two buttons are still the same objects in the same places.
    EXPECT_EQ(all.mid(0, 2), first);
    // Lookups find the last button of a topic; colours reach every one.
    EXPECT_EQ(frm.ScrollBox1()->FindButton(1), all[3]);
    frm.ScrollBox1()->SetTopicFontColor(1, QColor(255, 0, 0));
    EXPECT_EQ(all[1]->FontColour(), QColor(255, 0, 0));
    EXPECT_EQ(all[3]->FontColour(), QColor(255, 0, 0));
    EXPECT_NE(all[0]->FontColour(), QColor(255, 0, 0));
    // The state goes only to the button that the lookup finds, the last one. Button 2 turns grey
    // while button 0 keeps the green it was built with.
    frm.Engine().ShowTopicState(0, tsFailed, true);
    EXPECT_EQ(GlyphOf(all[2]), Pictures::StateGrey);
    EXPECT_EQ(GlyphOf(all[0]), Pictures::StateGreen);

    frm.ScrollBox1()->ClearTopicButtons();
    EXPECT_TRUE(frm.ScrollBox1()->Buttons().isEmpty());
    EXPECT_EQ(frm.ScrollBox1()->FindButton(0), nullptr);
    // Qt's object tree must have lost the buttons too; a deleteLater() still pending would leave
    // them in it.
    EXPECT_TRUE(frm.ScrollBox1()->findChildren<TopicButton*>().isEmpty());
}

// Rule P: n = list width / width of "W"; captions of at most n characters
// are filled with blanks to n + 1.
TEST_F(TopicListTest, CaptionFillFollowsTheListWidth) {
    const int w = QFontMetrics(frm.ScrollBox1()->font()).horizontalAdvance(QLatin1Char('W'));
    ASSERT_GT(w, 0);
    // Integer division rounds down: a list 150 pixels wide with a "W" of 11 would give n = 13.
    const int n = frm.ScrollBox1()->width() / w;
    ASSERT_EQ(frm.ScrollBox1()->CaptionColumns(), n);
    // "four" must be shorter than n, or its case would not show the filling.
    ASSERT_GT(n, 4);

    const std::string exact(size_t(n), 'x');
    // The two sides of the limit: n characters still get one blank, n + 1 characters get none.
    const std::string longer(size_t(n) + 1, 'y');
    Add("");
    Add("four");
    AddTopic(frm.Engine().Topics(), exact, "", ClosedUrl().toStdString());
    AddTopic(frm.Engine().Topics(), longer, "", ClosedUrl().toStdString());
    frm.ScrollBox1()->BuildTopicButtons();
    auto buttons = frm.ScrollBox1()->Buttons();
    EXPECT_EQ(buttons[0]->text(), QString(n + 1, QLatin1Char(' ')));
    // With n = 13 this is 4 characters and 10 blanks, 14 in all.
    EXPECT_EQ(buttons[1]->text(), QStringLiteral("four") + QString(n - 4 + 1, QLatin1Char(' ')));
    EXPECT_EQ(buttons[2]->text().size(), n + 1);
    EXPECT_EQ(buttons[3]->text(), QString::fromStdString(longer));
}

TEST_F(TopicListTest, ResizeTrimsAndRefillsCaptionsAndMovesTheMinButton) {
    frm->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frm->isVisible(); }, WaitMs));
    Add("  padded name  ");
    Add("x");
    frm.ScrollBox1()->BuildTopicButtons();
    EXPECT_TRUE(frm.ScrollBox1()->FindButton(0)->text().startsWith(QStringLiteral("  padded")));

    frm->resize(300, 260);
    // The window starts 155 pixels wide, so a list wider than 200 means that the resize has
    // reached it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frm.ScrollBox1()->width() > 200; }, WaitMs));
    const int n = frm.ScrollBox1()->CaptionColumns();
    for (TopicButton* b : frm.ScrollBox1()->Buttons()) {
        EXPECT_EQ(b->width(), frm.ScrollBox1()->width());
        // A caption is filled to n + 1 characters unless the trimmed name is longer, in which case
        // it stands without blanks. The template argument is needed because n + 1 is an int and
        // size() a qsizetype.
        EXPECT_EQ(b->text().size(), std::max<qsizetype>(n + 1, Trimmed(b->text()).size()));
    }
    EXPECT_EQ(Trimmed(frm.ScrollBox1()->FindButton(0)->text()), QStringLiteral("padded name"));
    // Only the caption was trimmed; the name in the table keeps its blanks.
    EXPECT_EQ(frm.Engine().Topics()[0].Name, "  padded name  ");
    // The Min button keeps its distance from the right edge.
    EXPECT_EQ(frm->width() - frm.Find<QToolButton>("FlatSpeedButton3")->x() -
                  frm.Find<QToolButton>("FlatSpeedButton3")->width(),
              28);
}

TEST_F(TopicListTest, DesignSizesOfTheWindow) {
    EXPECT_EQ(frm->size(), QSize(155, 212));
    // MinButtonGap: the Min button's distance from the window's right edge.
    EXPECT_EQ(frm->width() - frm.Find<QToolButton>("FlatSpeedButton3")->width() -
                  frm.Find<QToolButton>("FlatSpeedButton3")->x(),
              28);
    // The right edge is at 117 + 10 = 127, and 155 - 127 leaves the gap of 28.
    EXPECT_EQ(frm.Find<QToolButton>("FlatSpeedButton3")->geometry(), QRect(117, 4, 10, 9));
    EXPECT_EQ(frm.Find<FlatTitlebar>("FlatTitlebar1")->height(), 19);
    EXPECT_EQ(frm.Find<QWidget>("bottomPanel")->height(), 30);
    EXPECT_EQ(frm.Find<QToolButton>("FlatSpeedButton1")->geometry(), QRect(4, 4, 46, 22));
    EXPECT_EQ(frm.Find<QToolButton>("AddTopicBtn")->geometry(), QRect(53, 4, 38, 22));
    EXPECT_EQ(frm.Find<QToolButton>("FlatSpeedButton4")->geometry(), QRect(93, 4, 34, 22));
    EXPECT_EQ(frm->windowTitle(), QStringLiteral("Postwarden"));
    EXPECT_EQ(frm->windowRole(), QStringLiteral("MainFrm"));
    EXPECT_TRUE(frm->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(frm->windowFlags() & Qt::WindowStaysOnTopHint);
    // The mask leaves only the window type. Testing with & Qt::Tool alone would also pass for
    // other types, which share bits with it.
    EXPECT_EQ(frm->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_EQ(frm.Engine().findChild<QTimer*>(QStringLiteral("Timer1"))->interval(), 500);
}

TEST_F(TopicListTest, VerticalBarOnlyWhenTheButtonsOverflow) {
    frm->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frm->isVisible(); }, WaitMs));
    Add("only");
    frm.ScrollBox1()->BuildTopicButtons();
    // That the bar stays away cannot be waited for, so a fixed pause lets the layout settle first.
    QTest::qWait(100);
    EXPECT_FALSE(frm.ScrollBox1()->verticalScrollBar()->isVisible());
    for (int i = 0; i < 20; ++i)
        Add("more");
    // The old button has to go first, since a build adds to what is there. The 21 rows of 16
    // pixels need 336, more than the window's height of 212.
    frm.ScrollBox1()->ClearTopicButtons();
    frm.ScrollBox1()->BuildTopicButtons();
    QTest::qWait(100);
    EXPECT_TRUE(frm.ScrollBox1()->verticalScrollBar()->isVisible());
    EXPECT_FALSE(frm.ScrollBox1()->horizontalScrollBar()->isVisible());
}

// The buttons never run under the vertical bar: while it shows they end
// where it begins, and they widen again when it goes. Captions keep
// following the list's whole width.
TEST_F(TopicListTest, ButtonsFitBesideTheVerticalBar) {
    frm->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frm->isVisible(); }, WaitMs));
    TopicList* list = frm.ScrollBox1();
    QScrollBar* bar = list->verticalScrollBar();
    // Reads the widths anew at each call, so the waits below follow the layout as it changes.
    auto widths = [&] {
        QList<int> all;
        for (TopicButton* button : list->Buttons())
            all << button->width();
        return all;
    };
    for (int i = 0; i < 20; ++i)
        Add("a topic");
    list->BuildTopicButtons();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }, WaitMs));
    // The bar sits in a container inside the scroll area, so its own x() would not be a position
    // in the list.
    const int beside = bar->mapTo(list, QPoint(0, 0)).x();
    EXPECT_LT(beside, list->width());
    EXPECT_TRUE(QTest::qWaitFor([&] { return widths() == QList<int>(20, beside); }, WaitMs))
        << "buttons " << widths().value(0) << " wide, the bar begins at " << beside;
    EXPECT_EQ(list->Buttons().front()->text().size(), list->CaptionColumns() + 1);

    // Tall enough for all: the bar goes, the buttons take the whole width.
    frm->resize(frm->width(), 20 * TopicList::ButtonHeight + 100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->isVisible(); }, WaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return widths() == QList<int>(20, list->width()); }, WaitMs))
        << "buttons " << widths().value(0) << " wide, the list " << list->width();

    // A topic more than fits brings the bar back; the new button fits too.
    frm->resize(frm->width(), 212);
    Add("one more");
    // Index 20 is the topic just added. Making its button alone leaves the other twenty in place,
    // so no clear is needed.
    list->CreateTopicButton(20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }, WaitMs));
    // `beside` still holds, because both resizes kept the window's width.
    EXPECT_TRUE(QTest::qWaitFor([&] { return widths() == QList<int>(21, beside); }, WaitMs))
        << "buttons " << widths().value(20) << " wide, the bar begins at " << beside;
}

} // namespace
