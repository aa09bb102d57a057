// The program's own hint window: when it opens, how it moves to a
// neighbour, when it hides, what it looks like; with the real pointer of the
// private desktop session's X server.
#include "support/gui/MainFrmTestSupport.h"

#include "engine/Monitor.h"
#include "topics/TopicTable.h"
#include "ui/FlatHint.h"
#include "ui/HintWindow.h"
#include "ui/TMainFrm.h"
#include "ui/TopicButton.h"
#include "ui/TopicList.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace MainFrmTest;

namespace {

bool MovePointer(const QPoint& global) {
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QString::number(global.x()),
                              QString::number(global.y())}) == 0;
}

class FlatHintTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the pointer of an X server (scripts/desktop-session)";
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "needs xdotool";
        hints = FlatHint::Install();
        ASSERT_TRUE(MovePointer({790, 590})); // away from everything
        window.setGeometry(100, 100, 240, 120);
        first = new QPushButton(QStringLiteral("first"), &window);
        first->setGeometry(0, 0, 240, 20);
        first->setToolTip(QStringLiteral("http://first.example/"));
        second = new QPushButton(QStringLiteral("second"), &window);
        second->setGeometry(0, 20, 240, 20);
        second->setToolTip(QStringLiteral("http://second.example/forum/thread?id=1234567890&page="
                                          "99&highlight=a-very-long-query-that-does-not-fit\n"
                                          "no answer for 10 s"));
        plain = new QPushButton(QStringLiteral("no hint"), &window);
        plain->setGeometry(0, 60, 240, 20);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void TearDown() override {
        if (!hints)
            return;
        MovePointer({790, 590});
        EXPECT_TRUE(QTest::qWaitFor([this] { return !hints->Window()->isVisible(); }, 6000));
    }

    void PointAt(QWidget* w) { ASSERT_TRUE(MovePointer(w->mapToGlobal(w->rect().center()))); }
    bool Showing() const { return hints->Window()->isVisible(); }

    FlatHint* hints = nullptr;
    QWidget window;
    QPushButton* first = nullptr;
    QPushButton* second = nullptr;
    QPushButton* plain = nullptr;
};

TEST_F(FlatHintTest, OpensAfterRestMovesToANeighbourAndHides) {
    QElapsedTimer clock;
    PointAt(first);
    clock.start();
    QTest::qWait(150);
    EXPECT_FALSE(Showing()) << "opened before the pointer rested";
    ASSERT_TRUE(QTest::qWaitFor([this] { return Showing(); }, 3000));
    EXPECT_GE(clock.elapsed(), FlatHint::HintPauseMs - 50);
    EXPECT_EQ(hints->Showing(), first);
    EXPECT_EQ(hints->Window()->Text(), first->toolTip());
    EXPECT_FALSE(QToolTip::isVisible()) << "the toolkit's own tool tip showed as well";
    // Below the pointer, not over the control's text.
    EXPECT_GT(hints->Window()->y(), first->mapToGlobal(first->rect().center()).y());

    // To the neighbour: its hint replaces this one without the window
    // closing in between.
    PointAt(second);
    bool closed = false;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            closed = closed || !Showing();
            return hints->Showing() == second;
        },
        3000));
    EXPECT_FALSE(closed);
    const QSize size = hints->Window()->size();
    EXPECT_LE(size.width(), HintWindow::MaxWidth);
    // A long address wraps; the reason has a line of its own below it.
    EXPECT_GE(size.height(), 3 * QFontMetrics(hints->Window()->font()).lineSpacing());
    Screenshot(QStringLiteral("hint"));

    // Hides by itself after 5 s, and does not come back while the pointer stays.
    clock.restart();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Showing(); }, 10000));
    EXPECT_GE(clock.elapsed(), FlatHint::HintHidePauseMs - 500);
    QTest::qWait(700);
    EXPECT_FALSE(Showing());

    // Onto a control without a hint: nothing shows.
    PointAt(plain);
    QTest::qWait(900);
    EXPECT_FALSE(Showing());
}

TEST_F(FlatHintTest, LeavingOrClickingEndsTheHint) {
    PointAt(first);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Showing(); }, 3000));
    ASSERT_TRUE(MovePointer({790, 590}));
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Showing(); }, 3000));

    // A pointer that passes over a control without resting opens nothing.
    PointAt(first);
    QTest::qWait(100);
    ASSERT_TRUE(MovePointer({790, 590}));
    QTest::qWait(900);
    EXPECT_FALSE(Showing());

    PointAt(second);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Showing(); }, 3000));
    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_FALSE(Showing());
}

TEST_F(FlatHintTest, ShowsWhileAnotherWindowIsActive) {
    QWidget other;
    other.setGeometry(400, 300, 200, 100);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_FALSE(window.isActiveWindow());

    PointAt(first);
    EXPECT_TRUE(QTest::qWaitFor([this] { return Showing(); }, 3000));
    EXPECT_EQ(hints->Showing(), first);
}

TEST(HintWindowLook, FlatWhiteWithBlackBorderAndArrowBox) {
    HintWindow hint;
    hint.SetText(QStringLiteral("short"));
    const QSize small = hint.size();
    EXPECT_LT(small.width(), HintWindow::MaxWidth) << "a short hint is as wide as its text";
    hint.SetText(QString(400, QLatin1Char('x')));
    EXPECT_LE(hint.width(), HintWindow::MaxWidth);
    EXPECT_GE(hint.width(), HintWindow::MaxWidth - 12) << "a long hint takes the whole width";
    EXPECT_GT(hint.height(), 3 * small.height() / 2);

    hint.SetText(QStringLiteral("http://example.org/\nhost not found"));
    const QImage image = hint.grab().toImage();
    const int w = image.width();
    const int h = image.height();
    EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(Qt::black));
    EXPECT_EQ(QColor(image.pixel(w - 1, h - 1)), QColor(Qt::black));
    EXPECT_EQ(QColor(image.pixel(3, h - 3)), HintWindow::ArrowBoxColour);
    EXPECT_EQ(QColor(image.pixel(w - 3, h - 3)), QColor(Qt::white));
    // The black arrow in the yellow box.
    int arrow = 0;
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < 14; ++x)
            arrow += QColor(image.pixel(x, y)) == QColor(Qt::black) ? 1 : 0;
    EXPECT_GT(arrow, 5);
}

// A grey topic's button tells why its last check failed, below its URL;
// the reason goes once the topic is no longer grey.
TEST(TopicHint, UrlAndTheReasonWhileGrey) {
    auto frm = MakeMainFrm();
    AddTopic(frm.Engine().Topics(), "forum", "", "http://forum.example/thread");
    frm.ScrollBox1()->BuildTopicButtons();
    TopicButton* button = frm.ScrollBox1()->FindButton(0);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), QStringLiteral("http://forum.example/thread"));

    frm.Engine().Topics()[0].FailReason = "404 Not Found";
    frm.Engine().ShowTopicState(0, tsFailed, true);
    EXPECT_EQ(button->toolTip(), QStringLiteral("http://forum.example/thread\n404 Not Found"));

    frm.Engine().Topics()[0].FailReason.clear();
    frm.Engine().ShowTopicState(0, tsRead, true);
    EXPECT_EQ(button->toolTip(), QStringLiteral("http://forum.example/thread"));

    // A new topic whose check failed stays red, and its hint is the URL.
    frm.Engine().Topics()[0].FailReason = "connection refused";
    frm.Engine().ShowTopicState(0, tsNew, true);
    frm.Engine().ShowTopicState(0, tsFailed, true);
    EXPECT_EQ(button->toolTip(), QStringLiteral("http://forum.example/thread"));
}

} // namespace
