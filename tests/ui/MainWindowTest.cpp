// The main window itself: its menu, sounds, placement, start-up and close.
#include "engine/Monitor.h"
#include "support/gui/MainFrmTestSupport.h"

#include "platform/gui/ClipPlayer.h"
#include "topics/TopicFile.h"
#include "ui/FormPlacement.h"
#include "ui/TAddEditFrm.h"
#include "ui/TMainFrm.h"
#include "ui/TopicButton.h"
#include "ui/TopicList.h"

#include "support/TempDir.h"

#include <QAction>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QToolButton>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace MainFrmTest;

namespace {

// Drives a main window with its engine through its menu, sounds, placement, start-up and close,
// mostly by the actions and buttons a user would press. The placement is kept in a user-scope
// QSettings group that outlives the window, so the fixture clears it before each test, and the
// placement tests close one window and show another to see what was kept. Sounds are judged by the
// clip player's count of started and skipped clips together, so a clip that was asked for counts
// even if it was not played. Modal dialogs are answered by watches, which have to be set before
// the call that opens the dialog.
int ClipsAsked(const TMainFrm& frm) {
    const auto* sound = Child<ClipPlayer>(frm, QStringLiteral("FlatSound1"));
    return sound->Started() + sound->Skipped();
}

// Removing the group's name removes every key beneath it, those for single screen sizes included.
// The sync writes this out before a window reads the store.
void ForgetPlacement() {
    QSettings store(QSettings::UserScope, FormPlacement::StoreName());
    store.remove(QStringLiteral("TMainFrm"));
    store.sync();
}

class MainWindowTest : public ::testing::Test {
protected:
    // Without this, the place saved by an earlier test's close would decide where the next window
    // opens.
    void SetUp() override { ForgetPlacement(); }
    void TearDown() override { CancelModalWatches(); }

    // Hands out the window only after it is visible and its start-up is done, since showing it is
    // what sets the start-up going. The wait is an EXPECT because a gtest ASSERT cannot be used in
    // a function that returns a value; after a timeout the caller still gets the window.
    MainFrmUnderTest ShownMainFrm() {
        auto frm = MakeMainFrm();
        frm->show();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return frm->isVisible() && frm.Run().StartupDone(); }, WaitMs));
        return frm;
    }
};

TEST_F(MainWindowTest, MenuOpensAtClientPointFourFourWithItsItems) {
    auto frm = ShownMainFrm();
    // Two sizes, to show that the menu's place depends on the client area's corner and not on how
    // large the window is.
    for (QSize size : {QSize(155, 212), QSize(260, 330)}) {
        frm->resize(size);
        QTest::qWait(50);
        const int before = ClipsAsked(*frm);
        // click() sends no enter event, so the pointing sound does not add to the count and
        // exactly one clip is expected.
        frm.Find<QToolButton>("FlatSpeedButton1")->click();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return frm.Find<QMenu>("MainMenu")->isVisible(); }, WaitMs));
        EXPECT_EQ(frm.Find<QMenu>("MainMenu")->pos(),
                  frm->mapToGlobal(frm->contentsRect().topLeft() + QPoint(4, 4)));
        EXPECT_EQ(ClipsAsked(*frm), before + 1);
        EXPECT_EQ(frm.Find<ClipPlayer>("FlatSound1")->Last(), ClipPlayer::seMenu);
        // Left open, the menu would satisfy the next round's wait before the button had done
        // anything.
        frm.Find<QMenu>("MainMenu")->hide();
    }
    // Separators become "-", so one comparison covers the texts, their order and their grouping.
    QStringList texts;
    for (QAction* a : frm.Find<QMenu>("MainMenu")->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(texts, (QStringList{"Check all", "Config", "Export topics…", "Import topics…", "-",
                                  "R&un Monitor", "&Pause Monitor", "-", "Minimize", "Goto site",
                                  "About", "-", "Help", "Exit"}));
    for (QAction* a : {frm.Action("Checkall1"), frm.Action("Config1"), frm.Action("RunMonitor1"),
                       frm.Action("PauseMonitor1"), frm.Action("GotoPostwardensite1"),
                       frm.Action("About1"), frm.Action("close1")})
        EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
    EXPECT_TRUE(frm.Action("Min1")->icon().isNull());
    EXPECT_TRUE(frm.Action("Help1")->icon().isNull());
}

TEST_F(MainWindowTest, RunAndPauseFollowTheTick) {
    auto frm = ShownMainFrm();
    frm.Engine().Run();
    // The two items are brought up to date by this call, which is made directly so that no menu
    // has to open.
    frm->MainMenuPopup();
    EXPECT_FALSE(frm.Action("RunMonitor1")->isEnabled());
    EXPECT_TRUE(frm.Action("PauseMonitor1")->isEnabled());
    frm.Action("PauseMonitor1")->trigger();
    EXPECT_FALSE(frm.Engine().IsRunning());
    // Needed before the next trigger too: Run was disabled by the first call, and QAction ignores
    // a trigger while it is disabled.
    frm->MainMenuPopup();
    EXPECT_TRUE(frm.Action("RunMonitor1")->isEnabled());
    EXPECT_FALSE(frm.Action("PauseMonitor1")->isEnabled());
    frm.Action("RunMonitor1")->trigger();
    EXPECT_TRUE(frm.Engine().IsRunning());
}

// The button and the menu item both hide the window, but only the button asks for a clip.
TEST_F(MainWindowTest, MinButtonHidesWithASoundMinimizeWithout) {
    auto frm = ShownMainFrm();
    int before = ClipsAsked(*frm);
    frm.Find<QToolButton>("FlatSpeedButton3")->click();
    EXPECT_FALSE(frm->isVisible());
    EXPECT_EQ(ClipsAsked(*frm), before + 1);
    EXPECT_EQ(frm.Find<ClipPlayer>("FlatSound1")->Last(), ClipPlayer::seMenuClick);
    EXPECT_EQ(frm.Find<QToolButton>("FlatSpeedButton3")->toolTip(), QStringLiteral("Min"));

    frm->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frm->isVisible(); }, WaitMs));
    // Counted afresh, so that a clip asked for by the click or by showing the window again is not
    // held against the menu item.
    before = ClipsAsked(*frm);
    frm.Action("Min1")->trigger();
    EXPECT_FALSE(frm->isVisible());
    EXPECT_EQ(ClipsAsked(*frm), before);
}

TEST_F(MainWindowTest, PointingAtButtonsClicks) {
    auto frm = ShownMainFrm();
    AddTopic(frm.Engine().Topics(), "t", "", ClosedUrl().toStdString());
    // AddTopic fills only the engine's table here; the list gets its button for index 0 from this
    // call.
    frm.ScrollBox1()->CreateTopicButton(0);
    for (QWidget* w : {static_cast<QWidget*>(frm.Find<QToolButton>("FlatSpeedButton1")),
                       static_cast<QWidget*>(frm.Find<QToolButton>("AddTopicBtn")),
                       static_cast<QWidget*>(frm.Find<QToolButton>("FlatSpeedButton4")),
                       static_cast<QWidget*>(frm.Find<QToolButton>("FlatSpeedButton3")),
                       static_cast<QWidget*>(frm.ScrollBox1()->FindButton(0))}) {
        const int before = ClipsAsked(*frm);
        // The event is made by hand and delivered at once, so the test needs no real pointer and
        // can read the count straight after. The count is taken again for each widget, as each
        // must add exactly one clip.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(w, &enter);
        EXPECT_EQ(ClipsAsked(*frm), before + 1) << w->objectName().toStdString();
        EXPECT_EQ(frm.Find<ClipPlayer>("FlatSound1")->Last(), ClipPlayer::seMoveIntoBtn);
    }
}

TEST_F(MainWindowTest, PlacementComesBackAtEveryShowing) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    {
        // Nothing stored: centred.
        auto frm = ShownMainFrm();
        // Two pixels of slack, because the centre of an even-sized rectangle falls between pixels
        // and is rounded.
        EXPECT_NEAR(frm->geometry().center().x(), area.center().x(), 2);
        EXPECT_NEAR(frm->geometry().center().y(), area.center().y(), 2);
        frm->setGeometry(200, 150, 170, 240);
        // A window manager may apply the geometry later; closing before that could save the old
        // place.
        ASSERT_TRUE(QTest::qWaitFor([&] { return frm->pos() == QPoint(200, 150); }, WaitMs));
        frm.Action("close1")->trigger(); // an accepted close saves the placement
    }
    auto frm = ShownMainFrm();
    EXPECT_EQ(frm->geometry(), QRect(200, 150, 170, 240));
    // Moved, hidden, shown again: back where it was at the last close.
    frm->move(260, 180);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frm->pos() == QPoint(260, 180); }, WaitMs));
    // Hiding saves nothing: the move to (260, 180) is lost, and showing reads the place of the
    // last accepted close again.
    frm->hide();
    frm->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frm->isVisible(); }, WaitMs));
    EXPECT_EQ(frm->geometry(), QRect(200, 150, 170, 240));
}

// Closed and started again, the window is exactly where it was: in the
// corners and along the edges too, where a title bar would have no room.
TEST_F(MainWindowTest, PlacementComesBackExactlyAtEveryEdge) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size(155, 212);
    // QRect::bottomRight() is the last pixel inside, hence the added (1, 1). With an area of
    // 1920x1080 from the origin it is (1919, 1079), so the window goes to (1765, 868) and its last
    // column is 1765 + 154 = 1919.
    const struct {
        const char* where;
        QPoint at;
    } places[] = {
        {"top left corner", area.topLeft()},
        {"top edge", QPoint(area.left() + 200, area.top())},
        {"left edge", QPoint(area.left(), area.top() + 150)},
        {"bottom right corner",
         area.bottomRight() - QPoint(size.width(), size.height()) + QPoint(1, 1)},
        {"centre", area.center() - QPoint(size.width() / 2, size.height() / 2)},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.where);
        const QRect wanted(place.at, size);
        {
            // The first window of a round opens at the place the round before left behind and is
            // moved from there. Its close saves the new place, and the block's end destroys it
            // before the second window is made.
            auto frm = ShownMainFrm();
            frm->setGeometry(wanted);
            ASSERT_TRUE(QTest::qWaitFor([&] { return frm->geometry() == wanted; }, WaitMs));
            frm.Action("close1")->trigger();
        }
        auto frm = ShownMainFrm();
        EXPECT_EQ(frm->geometry(), wanted);
        QTest::qWait(200); // the window manager has had its say too
        EXPECT_EQ(frm->geometry(), wanted);
        frm.Action("close1")->trigger();
    }
}

// Each screen size has its own place, read first; the last place saved on
// any screen serves a size that has none; a place that no screen shows any
// more comes back on the screen; one saved at another density is not used.
TEST_F(MainWindowTest, PlacementPerScreenSize) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    // The key uses the whole screen's size, not the available area the window is placed in: a
    // 1920x1080 screen gives NormPos(1920x1080).
    const QString here = QStringLiteral("NormPos(%1x%2)")
                             .arg(screen->geometry().width())
                             .arg(screen->geometry().height());
    // A stored place counts only with a matching density, so every case needs this number.
    const int ppi = qRound(screen->logicalDotsPerInch());
    const struct {
        const char* what;
        // Keys and values as written to the store. A place is left, top, right, bottom, with right
        // and bottom just past the window: "30,0,185,212" is 185 - 30 = 155 wide and 212 high.
        std::vector<std::pair<QString, QString>> stored;
        // The place off every screen keeps its size of 155x212 and is pushed back until its last
        // pixel is the area's last: area.right() - 154 is the left edge of 155 columns ending at
        // area.right().
        QRect expected; // empty: centred
    } cases[] = {
        {"this size's own place first",
         {{QStringLiteral("NormPos"), QStringLiteral("10,20,165,232")},
          {here, QStringLiteral("30,0,185,212")},
          {QStringLiteral("NormPos(1920x1080)"), QStringLiteral("900,700,1055,912")}},
         QRect(30, 0, 155, 212)},
        {"the last place when this size has none",
         {{QStringLiteral("NormPos"), QStringLiteral("0,40,155,252")},
          {QStringLiteral("NormPos(1920x1080)"), QStringLiteral("900,700,1055,912")}},
         QRect(0, 40, 155, 212)},
        {"off every screen: back on it",
         {{QStringLiteral("NormPos"), QStringLiteral("5000,4000,5155,4212")}},
         QRect(area.right() - 154, area.bottom() - 211, 155, 212)},
        {"unreadable: centred", {{QStringLiteral("NormPos"), QStringLiteral("1,2,three")}}, {}},
        {"another density: centred",
         {{QStringLiteral("NormPos"), QStringLiteral("10,20,165,232")},
          {QStringLiteral("PixelsPerInch"), QString::number(ppi + 48)}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The close at the end of each case writes places of its own, which would otherwise be
        // read by the next case.
        ForgetPlacement();
        {
            // The inner block ends the store's life, and so writes it out, before the window looks
            // for its place.
            QSettings store(QSettings::UserScope, FormPlacement::StoreName());
            store.beginGroup(QStringLiteral("TMainFrm"));
            // Written first, so that the case about another density can overwrite it with its own
            // value of ppi + 48.
            store.setValue(QStringLiteral("PixelsPerInch"), ppi);
            for (const auto& [key, value] : c.stored)
                store.setValue(key, value);
        }
        auto frm = ShownMainFrm();
        if (c.expected.isEmpty()) {
            EXPECT_NEAR(frm->geometry().center().x(), area.center().x(), 2);
            EXPECT_NEAR(frm->geometry().center().y(), area.center().y(), 2);
        } else {
            EXPECT_EQ(frm->geometry(), c.expected);
        }
        frm.Action("close1")->trigger();
        // The close keeps the place under this size and as the last one.
        QSettings store(QSettings::UserScope, FormPlacement::StoreName());
        store.beginGroup(QStringLiteral("TMainFrm"));
        // A closed window keeps its geometry, so it can still be compared with what the close
        // wrote.
        const QRect shown = frm->geometry();
        // Left plus width, not QRect::right(), which is one less: a window at 30 that is 155 wide
        // is stored with 185.
        const QString text = QStringLiteral("%1,%2,%3,%4")
                                 .arg(shown.left())
                                 .arg(shown.top())
                                 .arg(shown.left() + shown.width())
                                 .arg(shown.top() + shown.height());
        EXPECT_EQ(store.value(here).toString(), text);
        EXPECT_EQ(store.value(QStringLiteral("NormPos")).toString(), text);
        EXPECT_EQ(store.value(QStringLiteral("Visible")).toString(), QStringLiteral("false"));
    }
}

TEST_F(MainWindowTest, SnapsToTheScreenEdge) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    auto frm = ShownMainFrm();
    // Six pixels from the left edge is near enough to be drawn to it. The top is 120 away, so only
    // x may change.
    frm->move(area.left() + 6, area.top() + 120);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return frm->pos() == QPoint(area.left(), area.top() + 120); }, 5000))
        << frm->pos().x() << "," << frm->pos().y();
    frm->move(area.left() + 40, area.top() + 120);
    // That nothing happens cannot be waited for, so a fixed pause gives a wrong snap time to show
    // itself. At 40 pixels the window has to stay where it was put.
    QTest::qWait(400);
    EXPECT_EQ(frm->pos(), QPoint(area.left() + 40, area.top() + 120));
}

// Follows one data file through a whole session: load, offer of the command line's URL, check of
// all topics, then the save on closing. The order is proved by what the dialog's watch sees while
// start-up is held up by the dialog.
TEST_F(MainWindowTest, StartUpLoadsOffersTheUrlAndCloseSaves) {
    TempDir dir;
    const auto file = dir / "postwarden.dat";
    TopicArray stored;
    AddTopic(stored, "stored one", "d1", ClosedUrl().toStdString());
    AddTopic(stored, "stored two", "d2", ClosedUrl().toStdString());
    stored[1].State = tsNew;
    // Countdowns other than zero, and different from each other, make it visible when the check at
    // start sets them to 0.
    stored[0].Countdown = 30;
    stored[1].Countdown = 40;
    SaveTopics(stored, file);

    MonitorOptions options;
    options.DataFile = file;
    auto frm = MakeMainFrm(options, QStringLiteral("http://127.0.0.1:1/from-command-line"));
    // Has to be set before the window is shown, because the start-up that reads it begins there.
    frm.Engine().Settings().CheckAllAtStart = true;
    // Both starting values differ from the expected 2 and 30, so the checks fail if the dialog
    // never appears.
    size_t loadedWhenAsked = 0;
    int countdownWhenAsked = -1;
    WhenModal<TAddEditFrm>([&](TAddEditFrm* dialog) {
        loadedWhenAsked = frm.Engine().Topics().size();
        countdownWhenAsked = frm.Engine().Topics()[0].Countdown;
        EXPECT_EQ(Child<QLineEdit>(*dialog, "UrlEdit")->text(),
                  QStringLiteral("http://127.0.0.1:1/from-command-line"));
        Child<QLineEdit>(*dialog, "NameEdit")->setText(QStringLiteral("offered"));
        // This button accepts the dialog, which adds the offered topic as the third.
        Child<QPushButton>(*dialog, "FlatButton2")->click();
    });
    frm->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frm.Run().StartupDone(); }, WaitMs));
    EXPECT_EQ(loadedWhenAsked, 2u) << "the topics are loaded before the URL is offered";
    EXPECT_EQ(countdownWhenAsked, 30) << "check all at start comes after the offer";
    ASSERT_EQ(frm.Engine().Topics().size(), 3u);
    EXPECT_EQ(frm.ScrollBox1()->Buttons().size(), 3);
    // The offered topic is included: it was there before the check of all topics began.
    for (const TopicTable& t : frm.Engine().Topics())
        EXPECT_EQ(t.Countdown, 0);

    // Showing again runs nothing twice.
    frm->hide();
    frm->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frm->isVisible(); }, WaitMs));
    // A second start-up would have loaded the file or offered the URL again, and the count would
    // no longer be 3.
    EXPECT_EQ(frm.Engine().Topics().size(), 3u);
    EXPECT_EQ(frm.ScrollBox1()->Buttons().size(), 3);

    int closed = 0;
    QObject::connect(frm.get(), &TMainFrm::Closed, [&] { ++closed; });
    // The count is read right after the click, so Closed has to be emitted within it, and only
    // once.
    frm.Find<QToolButton>("FlatSpeedButton4")->click();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(frm.Engine().IsRunning());
    // Read into a fresh table, so what is compared comes from the file alone: the loaded topics
    // with their state, and the one added in this session.
    TopicArray reloaded;
    LoadTopics(reloaded, file);
    ASSERT_EQ(reloaded.size(), 3u);
    EXPECT_EQ(reloaded[0].Name, "stored one");
    EXPECT_EQ(reloaded[1].State, tsNew);
    EXPECT_EQ(reloaded[2].Name, "offered");
    EXPECT_EQ(reloaded[2].Url, "http://127.0.0.1:1/from-command-line");
}

TEST_F(MainWindowTest, DamagedDataFileIsReportedAndTheStartUpGoesOn) {
    TempDir dir;
    const auto file = dir / "postwarden.dat";
    WriteFileBytes(file, "3.0 this is not a topic file at all");
    MonitorOptions options;
    options.DataFile = file;
    auto frm = MakeMainFrm(options, QStringLiteral("http://127.0.0.1:1/offered-all-the-same"));
    QString message;
    // Both watches are set before the window is shown. Start-up waits on each dialog in turn, so
    // leaving either unanswered would keep StartupDone from coming true.
    WhenModal<QMessageBox>([&](QMessageBox* box) {
        message = box->text();
        box->accept();
    });
    bool offered = false;
    WhenModal<TAddEditFrm>([&](TAddEditFrm* d) {
        offered = true;
        // The offer is only turned away here; that it was made at all shows that start-up went on
        // after the message.
        Child<QPushButton>(*d, "FlatButton1")->click();
    });
    frm->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frm.Run().StartupDone(); }, WaitMs));
    EXPECT_TRUE(message.contains(QStringLiteral("0 topics were recovered")));
    EXPECT_TRUE(offered);
    // The damaged file's bytes survive unchanged under the added suffix, so a later save to the
    // data file does not cost the user the original.
    EXPECT_EQ(ReadFileBytes(dir / "postwarden.dat.damaged"), "3.0 this is not a topic file at all");
}

} // namespace
