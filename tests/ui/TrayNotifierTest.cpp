/*
 * Checks the tray icon, its menu, its tooltip and the main window against the state of a Monitor,
 * without any page being changed. Some tests call the tray's handlers directly and compare
 * pictures, action states or text. Those that begin with REQUIRE_DESKTOP find the icon in the
 * host's tray, click it and look at the screen. There the place is found first, then a state is
 * caused, then the screen is polled, as the host draws in its own time. Timer1 inside the monitor
 * is the measure of running or paused throughout.
 */
#include "ui/TrayNotifier.h"

#include "engine/Monitor.h"
#include "platform/gui/AnimatedTrayIcon.h"
#include "settings/Settings.h"
#include "ui/Pictures.h"

#include "support/gui/MainFrmTestSupport.h"
#include "support/gui/TrayTestSupport.h"

#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace TrayTest;

namespace {

// The check and exit callbacks only count their calls, so a test can trigger those menu items
// without a check or an exit taking place.
struct TrayNotifierFixture : testing::Test {
    TrayNotifierFixture() {
        mainWindow.resize(155, 212);
        mainWindow.move(100, 100);
        // Timer1 is running before the tray is built, so every test starts with an active monitor.
        Timer1.setInterval(500);
        Timer1.start();
        TrayNotifier::Parts parts;
        parts.MainWindow = &mainWindow;
        parts.Engine = &engine;
        parts.CheckItnow1Click = [this] { ++checks; };
        parts.Exit1Click = [this] { ++exits; };
        tray = std::make_unique<TrayNotifier>(parts);
    }
    ~TrayNotifierFixture() override { LetTheHostTakeTheIcon(); }

    // Comparing two QImages takes their pixel format into account, so both overloads convert to
    // ARGB32 first.
    static QImage Picture(const QIcon& icon) {
        return icon.pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32);
    }
    // Takes the pixmap at its own size, where the overload above asks the icon for 16 pixels, so
    // an equality check between the two covers the size as well.
    static QImage Picture(const QPixmap& pixmap) {
        return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    }
    // The icon the tray object holds, not what the host has drawn, so it can be checked without a
    // desktop.
    QImage Own() const { return Picture(tray->TrayIcon()->Icon()); }

    // The icon's place in the real tray; skips the test without a desktop.
    QRect Place() {
        // The geometry is polled, as the host may place the icon only after a while. The callers
        // assert that the result is not empty before they click or grab there.
        const QRect place = WaitForTrayPlace([&] { return tray->TrayIcon()->Geometry(); });
        return place;
    }

    QWidget mainWindow;
    // The tray pauses and runs this monitor; the tests watch its tick.
    Monitor engine;
    // Relies on the monitor owning a QTimer with this object name, and on engine being declared
    // above it.
    QTimer& Timer1 = *engine.findChild<QTimer*>(QStringLiteral("Timer1"));
    int checks = 0;
    int exits = 0;
    // Declared last and so destroyed first, while the window, the monitor and the counters its
    // callbacks use still exist.
    std::unique_ptr<TrayNotifier> tray;
};

// A screenshot's file name, telling the tray host apart.
QString ShotName(const char* base) {
    // For example, "tray-menu" becomes "tray-menu-xfce.png" under a NotifierItem host and
    // "tray-menu-trayer.png" otherwise.
    return QStringLiteral("%1-%2.png")
        .arg(QLatin1String(base),
             QLatin1String(TrayHost() == Host::NotifierItem ? "xfce" : "trayer"));
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, which has
// to be the test itself. The do/while makes it a single statement that takes a semicolon.
#define REQUIRE_DESKTOP()                                                                          \
    do {                                                                                           \
        const QString missing = MissingDesktop();                                                  \
        if (!missing.isEmpty())                                                                    \
            GTEST_SKIP() << missing.toStdString();                                                 \
    } while (false)

TEST_F(TrayNotifierFixture, StartsVisibleWithTheNormalIconNotBlinkingAndTheMonitorRunning) {
    EXPECT_TRUE(tray->TrayIcon()->IsVisible());
    EXPECT_FALSE(tray->IsBlinking());
    EXPECT_TRUE(Timer1.isActive());
    EXPECT_EQ(tray->TrayIcon()->Interval(), 400);
    EXPECT_EQ(tray->TrayIcon()->Native()->toolTip(), QString()) << "the icon has no tooltip";
    // The native icon and TrayPopupMenu share one menu object, so what the other tests check on
    // that menu also holds for the one set on the icon.
    EXPECT_EQ(tray->TrayIcon()->Native()->contextMenu(), tray->TrayPopupMenu());
}

// Calls the two menu handlers directly and needs no desktop: the timer and the held icon must
// change together in both directions.
TEST_F(TrayNotifierFixture, PauseAndRunGoThroughTimer1AndTheOwnIcon) {
    tray->TrayDisableMenuClick();
    EXPECT_FALSE(Timer1.isActive());
    EXPECT_EQ(Own(), Picture(Pictures::TrayPaused()));
    tray->TrayEnableMenuClick();
    EXPECT_TRUE(Timer1.isActive());
    EXPECT_EQ(Own(), Picture(Pictures::TrayNormal()));
}

TEST_F(TrayNotifierFixture, RunWhileRunningKeepsTheTickInStep) {
    // With a 60 s interval, about 59,700 ms remain after the 300 ms wait. A restart would put the
    // value back near 60,000, above the one noted before, so less or equal proves that the timer
    // was left alone.
    Timer1.setInterval(60000);
    Timer1.start();
    QTest::qWait(300);
    const int before = Timer1.remainingTime();
    tray->TrayEnableMenuClick();
    EXPECT_LE(Timer1.remainingTime(), before) << "the timer was started anew";
}

TEST_F(TrayNotifierFixture, MenuHasItsItemsImagesAndNoDefault) {
    const QList<QAction*> items = tray->TrayPopupMenu()->actions();
    // Fatal on a mismatch, since the code below indexes the list up to 6. The seven entries are
    // five actions and two separators.
    ASSERT_EQ(items.size(), 7);
    const struct {
        const char* text;
        bool separator;
        int image; // -1: none
    } expected[] = {{"Check all now!", false, Pictures::PageTick},
                    {"", true, -1},
                    {"&Restore Window", false, -1},
                    {"", true, -1},
                    {"R&un Monitor", false, Pictures::PlayTriangle},
                    {"&Pause Monitor", false, Pictures::PauseBars},
                    {"E&xit", false, Pictures::ExitArrow}};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i]->isSeparator(), expected[i].separator);
        if (expected[i].separator)
            continue;
        EXPECT_EQ(items[i]->text(), QString::fromUtf8(expected[i].text));
        // A negative image number means that the item must have no icon at all, as with "Restore
        // Window".
        if (expected[i].image < 0) {
            EXPECT_TRUE(items[i]->icon().isNull());
        } else {
            EXPECT_EQ(Picture(items[i]->icon()),
                      Picture(Pictures::MenuPixmap(Pictures::MenuImage(expected[i].image))));
        }
    }
    // Ties each object name to its position, since the other tests find the actions by name and
    // not by index.
    EXPECT_EQ(items[0], MainFrmTest::Child<QAction>(*tray->TrayPopupMenu(), "CheckItnow1"));
    EXPECT_EQ(items[2], MainFrmTest::Child<QAction>(*tray->TrayPopupMenu(), "Restore1"));
    EXPECT_EQ(items[4], MainFrmTest::Child<QAction>(*tray->TrayPopupMenu(), "TrayEnableMenu"));
    EXPECT_EQ(items[5], MainFrmTest::Child<QAction>(*tray->TrayPopupMenu(), "TrayDisableMenu"));
    EXPECT_EQ(items[6], MainFrmTest::Child<QAction>(*tray->TrayPopupMenu(), "Exit1"));
    EXPECT_EQ(tray->TrayPopupMenu()->defaultAction(), nullptr);

    // Triggering the action takes the same signal path as a choice in the menu, and each counter
    // must move by exactly one.
    MainFrmTest::Child<QAction>(*tray->TrayPopupMenu(), "CheckItnow1")->trigger();
    MainFrmTest::Child<QAction>(*tray->TrayPopupMenu(), "Exit1")->trigger();
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(exits, 1);
}

// Goes through all four combinations of monitor and window. Pause follows the running monitor, run
// is its opposite, restore needs a hidden window, and check and exit stay enabled.
TEST_F(TrayNotifierFixture, MenuEnablesItemsByTheMonitorAndTheWindow) {
    const struct {
        bool running, windowShown;
    } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "running " << c.running << ", window shown " << c.windowShown);
        // The timer is switched directly, past the tray's own handlers, so the menu has to go by
        // the timer's real state and not by the last item chosen.
        c.running ? Timer1.start() : Timer1.stop();
        mainWindow.setVisible(c.windowShown);
        // Stands in for the opening of the menu. It comes after both changes, because this call is
        // what brings the items up to date.
        tray->TrayPopupMenuPopup();
        EXPECT_EQ(
            MainFrmTest::Child<QAction>(*tray->TrayPopupMenu(), "TrayDisableMenu")->isEnabled(),
            c.running);
        EXPECT_EQ(
            MainFrmTest::Child<QAction>(*tray->TrayPopupMenu(), "TrayEnableMenu")->isEnabled(),
            !c.running);
        EXPECT_EQ(MainFrmTest::Child<QAction>(*tray->TrayPopupMenu(), "Restore1")->isEnabled(),
                  !c.windowShown);
        EXPECT_TRUE(
            MainFrmTest::Child<QAction>(*tray->TrayPopupMenu(), "CheckItnow1")->isEnabled());
        EXPECT_TRUE(MainFrmTest::Child<QAction>(*tray->TrayPopupMenu(), "Exit1")->isEnabled());
    }
    // The last case left the window hidden, so its being visible afterwards is the work of this
    // call.
    tray->Restore1Click();
    EXPECT_TRUE(mainWindow.isVisible());
}

TEST_F(TrayNotifierFixture, LeftClickOnTheRealIconOnlyEndsTheAlert) {
    REQUIRE_DESKTOP();
    const QRect place = Place();
    ASSERT_FALSE(place.isEmpty());
    mainWindow.hide();

    ASSERT_TRUE(ClickAt(place.center()));
    // Gives a wrong reaction time to show, and keeps this click from pairing with the next one
    // into a double click, which would show the window.
    QTest::qWait(700);
    EXPECT_FALSE(mainWindow.isVisible()) << "a click without an alert shows nothing";
    EXPECT_FALSE(tray->IsBlinking());

    tray->StartBlinking();
    // The click waits until the alert frame is really on screen, so the normal picture seen later
    // is a change that the click brought about.
    ASSERT_TRUE(WaitForScreen(place, Shown::Alert));
    ASSERT_TRUE(ClickAt(place.center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tray->IsBlinking(); }, WaitMs));
    EXPECT_TRUE(WaitForScreen(place, Shown::Normal));
    // Longer than two frames of 400 ms, so a blink that was still running would have had time to
    // change the picture.
    QTest::qWait(900);
    EXPECT_EQ(Classify(Grab(place)), Shown::Normal) << "the blinking stays off";
    EXPECT_FALSE(mainWindow.isVisible());
    EXPECT_TRUE(Timer1.isActive());
}

// Pausing stops the monitor but not the alert. The left click then ends the alert and shows the
// normal icon, although the monitor is still paused.
TEST_F(TrayNotifierFixture, PauseWhileBlinkingKeepsBlinkingAndALeftClickShowsTheNormalIcon) {
    REQUIRE_DESKTOP();
    const QRect place = Place();
    ASSERT_FALSE(place.isEmpty());
    tray->StartBlinking();
    tray->TrayDisableMenuClick();
    EXPECT_FALSE(Timer1.isActive());
    // Still blinking over the normal and the alert frame.
    EXPECT_TRUE(WaitForScreen(place, Shown::Alert));
    // Alert, normal and alert again, in this order, prove that the frames alternate; one sighting
    // of the alert frame could also be a still picture.
    EXPECT_TRUE(WaitForScreen(place, Shown::Normal));
    EXPECT_TRUE(WaitForScreen(place, Shown::Alert));
    EXPECT_TRUE(tray->IsBlinking());

    ASSERT_TRUE(ClickAt(place.center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tray->IsBlinking(); }, WaitMs));
    EXPECT_TRUE(WaitForScreen(place, Shown::Normal));
    EXPECT_FALSE(Timer1.isActive()) << "the monitor stays paused";
    // The icon looks normal now, so the menu is where the pause still shows: it has to offer the
    // run item.
    tray->TrayPopupMenuPopup();
    EXPECT_TRUE(MainFrmTest::Child<QAction>(*tray->TrayPopupMenu(), "TrayEnableMenu")->isEnabled());
}

// The counterpart of the test above: the same pause during an alert, but ended by StopBlinking
// instead of a click, which brings up the paused icon.
TEST_F(TrayNotifierFixture, PauseWhileBlinkingThenAStopFromElsewhereShowsThePausedIcon) {
    REQUIRE_DESKTOP();
    const QRect place = Place();
    ASSERT_FALSE(place.isEmpty());
    tray->StartBlinking();
    tray->TrayDisableMenuClick();
    ASSERT_TRUE(WaitForScreen(place, Shown::Alert));
    // What closing the Config dialog does.
    tray->StopBlinking();
    EXPECT_TRUE(WaitForScreen(place, Shown::Paused));
    // Waits out two frame times, so that a blink still running could replace the paused icon
    // before the second look.
    QTest::qWait(900);
    EXPECT_EQ(Classify(Grab(place)), Shown::Paused);
}

TEST_F(TrayNotifierFixture, DoubleClickWhilePausedShowsTheWindowAndKeepsThePause) {
    REQUIRE_DESKTOP();
    const QRect place = Place();
    ASSERT_FALSE(place.isEmpty());
    tray->TrayDisableMenuClick();
    // Seeing the paused icon first makes the normal one below a result of the double click.
    ASSERT_TRUE(WaitForScreen(place, Shown::Paused));
    mainWindow.hide();

    // The extra arguments turn the single click of the other tests into a double click.
    ASSERT_TRUE(ClickAt(place.center(), 1, 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return mainWindow.isVisible(); }, WaitMs))
        << "the double click showed no window";
    EXPECT_TRUE(WaitForScreen(place, Shown::Normal));
    EXPECT_FALSE(Timer1.isActive());
    // The double click changes the icon and the window but not the monitor, so the menu still
    // offers run and not pause. Restore is off because the window is now visible.
    tray->TrayPopupMenuPopup();
    EXPECT_TRUE(MainFrmTest::Child<QAction>(*tray->TrayPopupMenu(), "TrayEnableMenu")->isEnabled());
    EXPECT_FALSE(
        MainFrmTest::Child<QAction>(*tray->TrayPopupMenu(), "TrayDisableMenu")->isEnabled());
    EXPECT_FALSE(MainFrmTest::Child<QAction>(*tray->TrayPopupMenu(), "Restore1")->isEnabled());
}

// Hiding the window first makes its appearance proof of the double click. Both effects are awaited
// together, so their order does not matter.
TEST_F(TrayNotifierFixture, DoubleClickWhileBlinkingStopsIt) {
    REQUIRE_DESKTOP();
    const QRect place = Place();
    ASSERT_FALSE(place.isEmpty());
    tray->StartBlinking();
    mainWindow.hide();
    ASSERT_TRUE(ClickAt(place.center(), 1, 2));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return mainWindow.isVisible() && !tray->IsBlinking(); }, WaitMs));
    EXPECT_TRUE(WaitForScreen(place, Shown::Normal));
}

// Through the tray's own menu, whoever draws it: the enabling rules hold
// there, a disabled item does nothing, and pause, run and restore work.
TEST_F(TrayNotifierFixture, RightClickOpensTheMenuWithItsRulesAndItsItemsWork) {
    REQUIRE_DESKTOP();
    // Names the tray host in every failure message, as the menu may be drawn by different hosts.
    SCOPED_TRACE(Name(TrayHost()));
    const QRect place = Place();
    ASSERT_FALSE(place.isEmpty());
    mainWindow.hide();
    QMenu* menu = tray->TrayPopupMenu();

    ASSERT_TRUE(OpenTrayMenu(place, menu)) << "no menu";
    // Gives the menu time to settle before its items are read.
    QTest::qWait(300);
    EXPECT_FALSE(tray->IsBlinking());
    EXPECT_FALSE(mainWindow.isVisible()) << "a right click runs no click handler";
    // First opening, with the monitor running and the window hidden: pause and restore are
    // enabled, run is not.
    EXPECT_TRUE(
        MainFrmTest::Child<QAction>(*tray->TrayPopupMenu(), "TrayDisableMenu")->isEnabled());
    EXPECT_FALSE(
        MainFrmTest::Child<QAction>(*tray->TrayPopupMenu(), "TrayEnableMenu")->isEnabled());
    EXPECT_TRUE(MainFrmTest::Child<QAction>(*tray->TrayPopupMenu(), "Restore1")->isEnabled());
    // Screenshots are saved only when this variable names a directory; when it is unset the string
    // is empty and nothing is written.
    const QString shots = qEnvironmentVariable("POSTWARDEN_SHOTS");
    if (!shots.isEmpty())
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            QDir(shots).filePath(ShotName("tray-menu")));

    // Chooses the disabled run item on purpose. The menu stays open after it, so the pause item
    // below is chosen without opening the menu again.
    ASSERT_TRUE(ChooseInTrayMenu(
        menu, MainFrmTest::Child<QAction>(*tray->TrayPopupMenu(), "TrayEnableMenu")));
    QTest::qWait(500);
    EXPECT_TRUE(Timer1.isActive()) << "the disabled run item did something";
    EXPECT_TRUE(TrayMenuOpen(menu)) << "a disabled item leaves the menu open";
    ASSERT_TRUE(ChooseInTrayMenu(
        menu, MainFrmTest::Child<QAction>(*tray->TrayPopupMenu(), "TrayDisableMenu")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Timer1.isActive(); }, WaitMs))
        << "the menu's pause did not run";
    EXPECT_TRUE(WaitForScreen(place, Shown::Paused));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !TrayMenuOpen(menu); }, WaitMs)) << "the menu closes";

    // Second opening, now paused: the two items have swapped, and the same steps are repeated with
    // the disabled pause item first and run after it.
    ASSERT_TRUE(OpenTrayMenu(place, menu));
    QTest::qWait(300);
    EXPECT_TRUE(MainFrmTest::Child<QAction>(*tray->TrayPopupMenu(), "TrayEnableMenu")->isEnabled());
    EXPECT_FALSE(
        MainFrmTest::Child<QAction>(*tray->TrayPopupMenu(), "TrayDisableMenu")->isEnabled());
    if (!shots.isEmpty())
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            QDir(shots).filePath(ShotName("tray-menu-paused")));
    ASSERT_TRUE(ChooseInTrayMenu(
        menu, MainFrmTest::Child<QAction>(*tray->TrayPopupMenu(), "TrayDisableMenu")));
    QTest::qWait(500);
    EXPECT_FALSE(Timer1.isActive()) << "the disabled pause item did something";
    ASSERT_TRUE(ChooseInTrayMenu(
        menu, MainFrmTest::Child<QAction>(*tray->TrayPopupMenu(), "TrayEnableMenu")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Timer1.isActive(); }, WaitMs))
        << "the menu's run did not run";
    EXPECT_TRUE(WaitForScreen(place, Shown::Normal));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !TrayMenuOpen(menu); }, WaitMs));

    // Opened again because choosing an enabled item closes the menu. The window has been hidden
    // since the start, so restore is available.
    ASSERT_TRUE(OpenTrayMenu(place, menu));
    ASSERT_TRUE(
        ChooseInTrayMenu(menu, MainFrmTest::Child<QAction>(*tray->TrayPopupMenu(), "Restore1")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return mainWindow.isVisible(); }, WaitMs))
        << "restore showed no window";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !TrayMenuOpen(menu); }, WaitMs));

    // With the window shown, restore is offered no more.
    ASSERT_TRUE(OpenTrayMenu(place, menu));
    QTest::qWait(300);
    EXPECT_FALSE(MainFrmTest::Child<QAction>(*tray->TrayPopupMenu(), "Restore1")->isEnabled());
    // No item is chosen this time, so the menu has to be closed explicitly or it would stay open
    // after the test.
    EXPECT_TRUE(CloseTrayMenu(menu));
}

} // namespace

namespace {

// The tooltip counts the new topics once some are new, and goes again when
// none is.
TEST_F(TrayNotifierFixture, TooltipCountsTheNewTopics) {
    // Three topics, of which the middle one never turns new, so a count of all topics would give
    // the wrong number.
    for (const char* name : {"one", "two", "three"})
        engine.AddTopic(name, "", "http://127.0.0.1:1/");
    // The state is set before ShowTopicState reports it, so that a count made from the topics at
    // that point includes this one.
    engine.Topics()[0].State = tsNew;
    engine.ShowTopicState(0, tsNew, true);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return tray->TrayIcon()->Native()->toolTip() ==
                   QLatin1String("Postwarden - 1 new topic");
        },
        WaitMs));
    // Index 2 becomes the second new topic, so the text must say 2 and switch from "topic" to
    // "topics".
    engine.Topics()[2].State = tsNew;
    engine.ShowTopicState(2, tsNew, true);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return tray->TrayIcon()->Native()->toolTip() ==
                   QLatin1String("Postwarden - 2 new topics");
        },
        WaitMs));
    // Both new topics are marked read, which brings the count to zero; the tooltip must then be
    // empty and not say "0 new topics".
    engine.MarkRead(0);
    engine.MarkRead(2);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return tray->TrayIcon()->Native()->toolTip().isEmpty(); }, WaitMs));
}

} // namespace
