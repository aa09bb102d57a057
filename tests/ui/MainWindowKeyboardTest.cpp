// The main window and its dialogs with the keyboard alone: a topic added,
// moved to, opened, marked read and deleted without the mouse; Tab through
// the controls; Return and Esc in every dialog.
#include "engine/Monitor.h"
#include "support/gui/MainFrmTestSupport.h"

#include "ui/TAddEditFrm.h"
#include "ui/TMainFrm.h"
#include "ui/TopicButton.h"
#include "ui/TopicList.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace MainFrmTest;

namespace {

class MainWindowKeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        frm = MakeMainFrm();
        frm->show();
        frm->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frm.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return frm.Run().StartupDone(); }, WaitMs));
    }
    void TearDown() override { CancelModalWatches(); }

    // Keys go where the user's would: to the widget that has the focus.
    static void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                      int line = __builtin_LINE()) {
        // After a dialog the window manager hands the focus back a moment later.
        (void)QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }, WaitMs);
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr) << "nothing has the focus at line " << line;
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }

    // Types a topic into the dialog with Tab between the fields and Return
    // at the end, as soon as the dialog shows.
    static void TypeTopic(const QString& name, const QString& url) {
        WhenModal<TAddEditFrm>([=](TAddEditFrm* dialog) {
            // Closed on failure too: a dialog left open would hold the test
            // in its event loop until the test runner's timeout.
            if (!QTest::qWaitForWindowActive(dialog, 20000)) {
                ADD_FAILURE() << "the topic dialog never became the active window";
                dialog->reject();
                return;
            }
            QTest::keyClicks(QApplication::focusWidget(), name);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::keyClick(QApplication::focusWidget(),
                            Qt::Key_Tab); // the description stays empty
            QTest::keyClicks(QApplication::focusWidget(), url);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
    }

    TopicButton* Focused() const { return qobject_cast<TopicButton*>(QApplication::focusWidget()); }

    MainFrmUnderTest frm;
};

TEST_F(MainWindowKeyboardTest, TopicAddedOpenedMarkedReadAndDeletedWithoutTheMouse) {
    UrlCatcher urls;
    // The empty list holds the focus and says how to start.
    EXPECT_EQ(QApplication::focusWidget(), frm.ScrollBox1());

    TypeTopic(QStringLiteral("first topic"), ClosedUrl(QStringLiteral("/one")));
    Press(Qt::Key_Insert);
    ASSERT_EQ(frm.Engine().Topics().size(), 1u);
    EXPECT_EQ(frm.Engine().Topics()[0].Description,
              ClosedUrl(QStringLiteral("/one")).toStdString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Focused() != nullptr; }, WaitMs));
    EXPECT_EQ(Focused()->Tag, 0) << "the new topic takes the list's focus";

    TypeTopic(QStringLiteral("second topic"), ClosedUrl(QStringLiteral("/two")));
    Press(Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(frm.Engine().Topics().size(), 2u);

    // Cancelled with Esc: nothing added.
    WhenModal<TAddEditFrm>([](TAddEditFrm* dialog) {
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("never"));
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    Press(Qt::Key_Insert);
    ASSERT_EQ(frm.Engine().Topics().size(), 2u);

    // Down to the second topic and open it with Return.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Focused() != nullptr; }, WaitMs));
    Press(Qt::Key_Down);
    ASSERT_NE(Focused(), nullptr);
    EXPECT_EQ(Focused()->Tag, 1);
    Press(Qt::Key_Down);
    EXPECT_EQ(Focused()->Tag, 1) << "the last stays the last";
    frm.Engine().Topics()[1].State = tsFailed;
    Press(Qt::Key_Return);
    ASSERT_EQ(urls.Opened.size(), 1);
    EXPECT_EQ(urls.Opened[0].path(), QStringLiteral("/two"));
    EXPECT_EQ(frm.Engine().Topics()[1].State, tsRead);

    // Up to the first, made new; Shift+F10 opens its menu, whose last two
    // items are "Mark as read" and "What changed".
    Press(Qt::Key_Up);
    ASSERT_EQ(Focused()->Tag, 0);
    frm.Engine().Topics()[0].State = tsNew;
    frm.Engine().ShowTopicState(0, tsNew, true);
    auto* menu = frm.Find<QMenu>(QStringLiteral("ActionMenu"));
    Press(Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, WaitMs));
    EXPECT_EQ(frm->PopupTopic(), 0);
    QTest::keyClick(menu, Qt::Key_Up);
    ASSERT_NE(menu->activeAction(), nullptr);
    EXPECT_EQ(menu->activeAction()->objectName(), QStringLiteral("WhatChanged1"));
    QTest::keyClick(menu, Qt::Key_Up);
    ASSERT_NE(menu->activeAction(), nullptr);
    EXPECT_EQ(menu->activeAction()->objectName(), QStringLiteral("Setasread1"));
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, WaitMs));
    EXPECT_EQ(frm.Engine().Topics()[0].State, tsRead);
    EXPECT_EQ(urls.Opened.size(), 1) << "marked read, not opened";

    // The Menu key opens the same menu; Esc closes it and the focus stays.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Focused() != nullptr; }, WaitMs));
    Press(Qt::Key_Menu);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, WaitMs));
    QTest::keyClick(menu, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Focused() != nullptr; }, WaitMs));
    EXPECT_EQ(Focused()->Tag, 0);
    EXPECT_TRUE(frm->isVisible()) << "Esc closed the menu only";

    // Delete asks first; No keeps the topic, Yes (Return) deletes it.
    QStringList asked;
    WhenModal<QMessageBox>([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_N); });
    Press(Qt::Key_Delete);
    ASSERT_EQ(frm.Engine().Topics().size(), 2u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Focused() != nullptr; }, WaitMs));
    WhenModal<QMessageBox>([&](QMessageBox* box) {
        asked << box->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
    Press(Qt::Key_Delete);
    ASSERT_EQ(frm.Engine().Topics().size(), 1u);
    EXPECT_EQ(asked, QStringList{QStringLiteral("Do you want delete first topic ?")});
    EXPECT_EQ(frm.Engine().Topics()[0].Name, "second topic");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Focused() != nullptr; }, WaitMs))
        << "the focus stays in the list after the rebuild";
    EXPECT_EQ(Focused()->Tag, 0);

    // Esc hides the window as Min does.
    Press(Qt::Key_Escape);
    EXPECT_FALSE(frm->isVisible());
}

TEST_F(MainWindowKeyboardTest, TabVisitsTheListAndEveryButtonOnce) {
    for (const char* name : {"alpha", "beta", "gamma"})
        AddTopic(frm.Engine().Topics(), name, "", ClosedUrl().toStdString());
    frm.ScrollBox1()->BuildTopicButtons();
    frm.ScrollBox1()->FocusCurrent();
    ASSERT_NE(Focused(), nullptr);

    QStringList visited;
    for (int i = 0; i < 5; ++i) {
        visited << QApplication::focusWidget()->objectName();
        Press(Qt::Key_Tab);
    }
    EXPECT_EQ(visited, (QStringList{"Newbtn0", "FlatSpeedButton1", "AddTopicBtn",
                                    "FlatSpeedButton4", "FlatSpeedButton3"}));
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("Newbtn0"))
        << "round again";

    // The button that has the focus says so in its picture: the style's
    // focus frame differs from the same button without the focus.
    TopicButton* button = Focused();
    const QImage focused = button->grab().toImage();
    frm.Find<QToolButton>(QStringLiteral("AddTopicBtn"))->setFocus();
    const QImage unfocused = button->grab().toImage();
    EXPECT_NE(focused, unfocused);

    // Space on a bottom button presses it: Add opens the topic dialog.
    WhenModal<TAddEditFrm>([](TAddEditFrm* dialog) { dialog->reject(); });
    Press(Qt::Key_Space);
    EXPECT_EQ(frm.Engine().Topics().size(), 3u);

    // End and Home run to the ends of the list.
    frm.ScrollBox1()->FocusCurrent();
    Press(Qt::Key_End);
    EXPECT_EQ(Focused()->Tag, 2);
    Press(Qt::Key_Home);
    EXPECT_EQ(Focused()->Tag, 0);
}

TEST_F(MainWindowKeyboardTest, TheCurrentTopicIsScrolledIntoView) {
    for (int i = 0; i < 60; ++i)
        AddTopic(frm.Engine().Topics(), "topic " + std::to_string(i), "",
                 ClosedUrl().toStdString());
    frm.ScrollBox1()->BuildTopicButtons();
    frm.ScrollBox1()->FocusCurrent();
    Press(Qt::Key_End);
    TopicButton* last = Focused();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->Tag, 59);
    EXPECT_FALSE(last->visibleRegion().isEmpty()) << "scrolled to the end";
    Press(Qt::Key_PageUp);
    EXPECT_LT(Focused()->Tag, 59);
    EXPECT_FALSE(Focused()->visibleRegion().isEmpty());
}

} // namespace
