/*
 * Drives an AnimatedTrayIcon in three ways: by reading its current frame and shown icon, by
 * sending activations into its native QSystemTrayIcon, and by grabbing the pixels that a real tray
 * draws. The fixture hands its tests an icon with a two-frame list, normal then alert, at an
 * interval of 400 ms. Waits go through QTest so that the event loop keeps running and timers can
 * fire. The last test brings up an X server, then this same test program as a child on that
 * display, and a tray after that; the order matters, because the child has to show its icon before
 * a tray exists.
 */
#include "platform/gui/AnimatedTrayIcon.h"
#include "ui/Pictures.h"

#include "support/ChildProcess.h"
#include "support/gui/TrayTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QStyleHints>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

using namespace TrayTest;

namespace {

struct TrayIconFixture : testing::Test {
    TrayIconFixture() {
        // The normal picture is both the icon's own one and frame 0 of the list. A test that has
        // to tell the two apart sets paused as the own icon first.
        icon.SetIcon(normal);
        icon.SetAnimation({normal, alert});
        icon.SetInterval(400);
    }

    // QIcon has no equality operator. Unchanged copies of one icon share a cache key, so equal
    // keys mean that the same icon was passed through, not just a similar picture.
    qint64 Shown() const { return icon.ShownIcon().cacheKey(); }

    // The frames shown, in order, until `count` were seen (or time ran out).
    std::vector<int> Frames(size_t count) {
        // The frame shown at the call counts as the first entry, so a count of 5 waits for four
        // changes: 0, 1, 0, 1, 0 when it begins at frame 0.
        std::vector<int> frames{icon.CurrentFrame()};
        (void)QTest::qWaitFor(
            [&] {
                // The wait polls this condition many times within one interval; comparing with the
                // last entry records a frame once per change.
                if (icon.CurrentFrame() != frames.back())
                    frames.push_back(icon.CurrentFrame());
                return frames.size() >= count;
            },
            30000);
        // When time runs out the list is shorter than count, so its size has to be checked before
        // the entries are used.
        return frames;
    }

    QIcon normal{Pictures::TrayNormal()};
    QIcon alert{Pictures::TrayAlert()};
    QIcon paused{Pictures::TrayPaused()};
    AnimatedTrayIcon icon;
};

TEST_F(TrayIconFixture, BlinksOverTheListStartingWithTheFirstFrameAtOnce) {
    // Paused is not in the list, so the switch from the own icon to frame 0 can be seen.
    icon.SetIcon(paused);
    ASSERT_EQ(Shown(), paused.cacheKey());
    EXPECT_FALSE(icon.IsAnimated());

    icon.StartAnimation();
    EXPECT_TRUE(icon.IsAnimated());
    // No wait lies between the start and these checks: the first frame has to be set by the call
    // itself, not by the first tick of the timer.
    EXPECT_EQ(icon.CurrentFrame(), 0);
    EXPECT_EQ(Shown(), normal.cacheKey());

    const std::vector<int> frames = Frames(5);
    ASSERT_EQ(frames.size(), 5u);
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i], int(i % 2)) << "at change " << i;
    EXPECT_EQ(icon.Interval(), 400);
}

TEST_F(TrayIconFixture, StartWhileBlinkingChangesNothing) {
    icon.StartAnimation();
    // Frame 1 has to be reached first. At frame 0 a second start that rewinds the list would look
    // the same as one that does nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return icon.CurrentFrame() == 1; }, WaitMs));
    icon.StartAnimation();
    EXPECT_EQ(icon.CurrentFrame(), 1);
    EXPECT_EQ(Shown(), alert.cacheKey());
    EXPECT_TRUE(icon.IsAnimated());
}

TEST_F(TrayIconFixture, OwnIconChangedWhileBlinkingShowsWhenStoppedAndTheListRewinds) {
    icon.StartAnimation();
    ASSERT_TRUE(QTest::qWaitFor([&] { return icon.CurrentFrame() == 1; }, WaitMs));
    icon.SetIcon(paused);
    EXPECT_EQ(Shown(), alert.cacheKey()) << "the replacement waits for the end of the blinking";

    icon.StopAnimation();
    EXPECT_FALSE(icon.IsAnimated());
    // The stop puts the index back to 0 but shows the own icon as last set, so paused appears here
    // and not frame 0.
    EXPECT_EQ(icon.CurrentFrame(), 0);
    EXPECT_EQ(Shown(), paused.cacheKey());
    // 900 ms spans two intervals of 400 ms, so a timer that was still running would have changed
    // the picture by now.
    QTest::qWait(900);
    EXPECT_EQ(Shown(), paused.cacheKey()) << "nothing moves after the stop";

    icon.StartAnimation();
    EXPECT_EQ(Shown(), normal.cacheKey()) << "a new start begins with the first frame";
}

// XEmbed trays report a double click as such after the first click's
// trigger; StatusNotifierItem hosts send one activation per click.
TEST(TrayIconActivation, ClicksWithinTheDoubleClickTimeMakeOneDoubleClick) {
    using Reason = QSystemTrayIcon::ActivationReason;
    constexpr Reason T = QSystemTrayIcon::Trigger;
    constexpr Reason D = QSystemTrayIcon::DoubleClick;
    constexpr Reason Pause = QSystemTrayIcon::Unknown; // longer than the double-click time
    // A double click uses up its pair, and the next trigger opens a new one. With T, T, T the
    // second trigger completes the double click and the third is a plain click again, which gives
    // 2 clicks and 1 double click.
    const struct {
        const char* what;
        std::vector<Reason> steps;
        int clicks, doubleClicks;
    } cases[] = {
        {"one activation", {T}, 1, 0},
        {"a double click on a notifier item", {T, T}, 1, 1},
        {"a double click on an XEmbed tray", {T, D}, 1, 1},
        {"three clicks on an XEmbed tray", {T, D, T}, 2, 1},
        {"three activations", {T, T, T}, 2, 1},
        {"four activations", {T, T, T, T}, 2, 2},
        {"two clicks far apart", {T, Pause, T}, 2, 0},
        {"right and middle clicks",
         {QSystemTrayIcon::Context, QSystemTrayIcon::Context, QSystemTrayIcon::MiddleClick},
         0,
         0},
    };
    // The limit comes from the platform's style hints, so the pause below stays longer than it
    // whatever the desktop has set.
    const int doubleClickMs = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new icon for each case keeps the last click of one case from pairing with the first
        // click of the next.
        AnimatedTrayIcon icon;
        int clicks = 0;
        int doubleClicks = 0;
        QObject::connect(&icon, &AnimatedTrayIcon::Clicked, [&] { ++clicks; });
        QObject::connect(&icon, &AnimatedTrayIcon::DoubleClicked, [&] {
            // This runs before the counter goes up. In the case of four activations the second
            // double click arrives with 2 clicks and 1 double click counted, and 2 equals 1 + 1.
            EXPECT_EQ(clicks, doubleClicks + 1) << "a click comes before each double click";
            ++doubleClicks;
        });
        for (Reason step : c.steps) {
            // Unknown is not emitted here; it only marks a wait in the list of steps.
            if (step == Pause)
                QTest::qWait(doubleClickMs + 300);
            else
                Q_EMIT icon.Native()->activated(step);
        }
        // The counts are read straight after the last step, so a click has to be reported during
        // its activation and not held back until the double-click time is over.
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_EQ(doubleClicks, c.doubleClicks);
    }
}

TEST_F(TrayIconFixture, RealTrayShowsTheFramesInTurn) {
    const QString missing = MissingDesktop();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    icon.Show();
    // The tray places the icon in its own time, so the geometry is asked for again through the
    // callback; an empty rectangle counts as never placed.
    const QRect area = WaitForTrayPlace([&] { return icon.Geometry(); });
    ASSERT_FALSE(area.isEmpty()) << "the tray never took the icon";
    EXPECT_LT(area.top(), 30) << "the tray sits at the top of the screen";
    // In front of `::` only types and namespaces are looked up, so Shown here is the type that
    // Classify deals in and not the fixture's method of the same name.
    ASSERT_TRUE(WaitForScreen(area, Shown::Normal)) << Name(Classify(Grab(area)));

    icon.StartAnimation();
    QImage first;
    QImage second;
    EXPECT_TRUE(BlinksOnScreen(area, &first, &second))
        << "two pictures 400 ms apart do not show the alert and the normal frame";
    const QString shots = qEnvironmentVariable("POSTWARDEN_SHOTS");
    // The pictures are written only when the variable names a folder. They are for people to look
    // at, and no check depends on them.
    if (!shots.isEmpty()) {
        const QString host =
            TrayHost() == Host::NotifierItem ? QStringLiteral("xfce") : QStringLiteral("trayer");
        first.scaled(area.size() * 8)
            .save(QDir(shots).filePath(QStringLiteral("tray-alert-%1.png").arg(host)));
        second.scaled(area.size() * 8)
            .save(QDir(shots).filePath(QStringLiteral("tray-normal-%1.png").arg(host)));
        // The alert frame with some of the tray around it, as a person sees it.
        const QRect around = area.adjusted(-6, -6, 6, 6);
        // The icon is still blinking, so the alert frame has to come round again before the grab.
        WaitForScreen(area, Shown::Alert);
        Grab(around)
            .scaled(around.size() * 8)
            .save(QDir(shots).filePath(QStringLiteral("tray-around-%1.png").arg(host)));
    }

    // Replaced during the blinking, as in the test without a tray; the picture reaches the screen
    // with the stop.
    icon.SetIcon(paused);
    icon.StopAnimation();
    ASSERT_TRUE(WaitForScreen(area, Shown::Paused));
    const QImage stopped = Grab(area);
    QTest::qWait(900);
    EXPECT_EQ(Grab(area), stopped) << "a stopped icon stays still";
    icon.Hide();
}

// Runs inside a child process on a display that has no tray yet: the icon
// must show up as soon as a tray appears.
TEST(TrayIconChild, DISABLED_WaitsForATray) {
    // The DISABLED_ prefix keeps this test out of an ordinary run, where a tray may already exist;
    // the parent test asks for it by name.
    EXPECT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    AnimatedTrayIcon icon;
    icon.SetIcon(QIcon(Pictures::TrayNormal()));
    icon.Show();
    std::printf("icon-shown\n");
    // Output to a pipe is buffered in blocks. Without the flush the parent would not see the line
    // in time, and it waits for this line before it starts the tray.
    std::fflush(stdout);
    const QRect place = WaitForTrayPlace([&] { return icon.Geometry(); }, 60000);
    ASSERT_FALSE(place.isEmpty()) << "never embedded";
    EXPECT_EQ(Classify(Grab(place)), Shown::Normal);
    std::printf("embedded at %d,%d\n", place.x(), place.y());
    std::fflush(stdout);
}

TEST(TrayIconTest, IconAppearsWhenATrayAppearsAfterStart) {
    for (const char* tool : {"Xvfb", "trayer"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << "needs " << tool;
    }
    // Looks for the first display number from 150 up with neither a socket nor a lock file, so
    // that a running X server is left alone.
    int number = 150;
    while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) ||
           QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
        ++number;
    const QString display = QStringLiteral(":%1").arg(number);

    // Declared before the child and the tray, and so destroyed after them: both clients are
    // stopped while their X server still runs.
    ChildProcess xvfb;
    ASSERT_TRUE(
        xvfb.Start(QStringLiteral("Xvfb"), {display, QStringLiteral("-screen"), QStringLiteral("0"),
                                            QStringLiteral("640x480x24"),
                                            QStringLiteral("-nolisten"), QStringLiteral("tcp")}));
    // Start only tells that the process is running. Clients can connect once the socket exists, so
    // the child has to wait for it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)); },
        WaitMs));

    ChildProcess child;
    child.Environment().insert(QStringLiteral("DISPLAY"), display);
    child.Environment().insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The tray to come is an XEmbed one on this display: a notifier host on
    // the session's bus would take the icon at once. A bus that is not there
    // rather than none, which would have one launched for the display.
    child.Environment().insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                               QStringLiteral("unix:path=/nonexistent/postwarden-test-bus"));
    child.Environment().insert(QStringLiteral("POSTWARDEN_TRAY"), QStringLiteral("trayer"));
    ASSERT_TRUE(child.StartTest(QStringLiteral("TrayIconChild.DISABLED_WaitsForATray"),
                                QProcess::ForwardedErrorChannel));
    const bool shown = child.WaitForOutput("icon-shown", 60000);
    EXPECT_TRUE(shown) << child.Output().toStdString();

    // Give the program a moment without a tray before one appears.
    QTest::qWait(1000);
    ChildProcess trayer;
    trayer.Environment().insert(QStringLiteral("DISPLAY"), display);
    EXPECT_TRUE(
        trayer.Start(QStringLiteral("trayer"),
                     {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                      QStringLiteral("right"), QStringLiteral("--widthtype"),
                      QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24"),
                      QStringLiteral("--transparent"), QStringLiteral("false")}));

    const bool ended = child.WaitFinished(120000);
    const QByteArray out = child.Output();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(out.contains("embedded")) << out.toStdString();
    // An exit code means something only after a normal exit, so the status is checked as well.
    EXPECT_EQ(child.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.Process().exitCode(), 0) << out.toStdString();
    // The child, the tray and the X server end with their ChildProcess.
}

} // namespace
