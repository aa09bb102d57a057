// The main window's saved placement comes back wholly on a screen that
// exists now, also when it was saved at another scale or off the screens.
#include "support/gui/MainFrmTestSupport.h"
#include "support/gui/TrayTestSupport.h"

#include "ui/FormPlacement.h"
#include "ui/ScreenFit.h"
#include "ui/TMainFrm.h"

#include "support/ChildProcess.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

using namespace MainFrmTest;

namespace {

// Writes x, y, width and height without spaces, so that the \S+ in RunChild takes the whole
// rectangle as one word.
QString RectText(const QRect& r) {
    return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Reads back what RectText wrote. Text without exactly four parts, such as the empty capture of a
// failed match, gives a null rectangle.
QRect RectFrom(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return {};
    return QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
}

// Runs only inside the child processes of the test below. "save:X,Y"
// moves the window there and closes it (which saves the placement);
// "show" shows it and says where it is and which area its screen offers.
TEST(PlacementOnScreenTest, ChildPlacesTheWindow) {
    // The variable is set by RunChild; in an ordinary run of the suite it is empty and the test
    // skips itself.
    const QString mode = qEnvironmentVariable("POSTWARDEN_PLACE");
    if (mode.isEmpty())
        GTEST_SKIP() << "runs as the child of SavedPlacementComesBackWhollyOnTheScreen";
    auto frm = MakeMainFrm();
    frm->show();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return frm->isVisible() && frm.Run().StartupDone(); }, WaitMs));
    if (mode.startsWith(QStringLiteral("save:"))) {
        // mid(5) drops the five characters of "save:". A missing coordinate reads as 0, because
        // value() gives an empty string for it.
        const QStringList at = mode.mid(5).split(QLatin1Char(','));
        const QPoint place(at.value(0).toInt(), at.value(1).toInt());
        frm->move(place);
        // The move may take effect only later, so the window must report the new place before it
        // is closed; otherwise the close could save the old one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return frm->pos() == place; }, WaitMs));
        frm->close();
        std::printf("saved\n");
        return;
    }
    // Past the keeper's settling after the showing.
    QTest::qWait(800);
    const QScreen* screen = ScreenFit::ScreenOf(frm.get());
    ASSERT_NE(screen, nullptr);
    // RunChild looks for this wording, for example "window 20,30,155,212 screen 0,0,800,600". The
    // window is measured with its frame, the screen without the space that panels reserve.
    std::printf("window %s screen %s\n", qPrintable(RectText(frm->frameGeometry())),
                qPrintable(RectText(screen->availableGeometry())));
}

// Both rectangles come from the same child and so are in logical pixels at the same scale, which
// makes them comparable.
struct Shown {
    QRect Window;
    QRect Screen;
};

// Runs the child test in a process of its own, because Qt reads QT_SCALE_FACTOR when the
// application starts. The saving and the showing child share nothing but the settings store.
Shown RunChild(const QString& mode, const QString& scale) {
    ChildProcess child;
    child.Environment().insert(QStringLiteral("POSTWARDEN_PLACE"), mode);
    child.Environment().insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    EXPECT_TRUE(child.StartTest(QStringLiteral("PlacementOnScreenTest.ChildPlacesTheWindow")));
    const bool finished = child.WaitFinished(120000);
    const QString output = QString::fromLocal8Bit(child.Output());
    EXPECT_TRUE(finished) << output.toStdString();
    EXPECT_TRUE(child.Succeeded()) << output.toStdString();
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("window (\\S+) screen (\\S+)")).match(output);
    // A saving child prints no rectangles, so a match is demanded only for "show"; after a save
    // both returned rectangles are null.
    if (mode == QLatin1String("show")) {
        EXPECT_TRUE(match.hasMatch()) << output.toStdString();
    }
    return {RectFrom(match.captured(1)), RectFrom(match.captured(2))};
}

TEST(PlacementOnScreenTest, SavedPlacementComesBackWhollyOnTheScreen) {
    const QString missing = TrayTest::MissingDesktop();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    // Saved on the 800 x 600 test screen at scale 1; at scale 2 that screen
    // is 400 x 300 pixels.
    const struct {
        // The place given to the window at scale 1, whatever scale it is shown at later.
        QPoint saved;
        const char* scale;
        const char* offScreen; // a NormPos written over the saved one
        // True where the saved place still shows the window whole. For a window of 155 x 212 on
        // 400 x 300, 20,30 ends at 175,242 and fits, while 300,100 would end at x = 455 and has to
        // move.
        bool keptExactly;
    } cases[] = {
        {{20, 30}, "1", nullptr, true},
        {{300, 100}, "1", nullptr, true},
        {{20, 30}, "2", nullptr, true},
        {{300, 100}, "2", nullptr, false},
        {{600, 350}, "2", nullptr, false},
        {{20, 30}, "1", "2100,1500,2255,1712", false},
        {{20, 30}, "1", "-500,-400,-345,-188", false},
        {{20, 30}, "2", "2100,1500,2255,1712", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("saved at %1,%2, shown at scale %3%4")
                         .arg(c.saved.x())
                         .arg(c.saved.y())
                         .arg(QLatin1String(c.scale))
                         .arg(c.offScreen ? QStringLiteral(", then moved off to ") +
                                                QLatin1String(c.offScreen)
                                          : QString())
                         .toStdString());
        // Clears what the case before left. The temporary QSettings writes the removal out when it
        // is destroyed, before the child starts.
        QSettings(QSettings::UserScope, FormPlacement::StoreName())
            .remove(QStringLiteral("TMainFrm"));
        RunChild(QStringLiteral("save:%1,%2").arg(c.saved.x()).arg(c.saved.y()),
                 QStringLiteral("1"));
        if (c.offScreen) {
            // The store must go out of scope before the showing child runs, since its destructor
            // writes the changed values out.
            QSettings store(QSettings::UserScope, FormPlacement::StoreName());
            store.beginGroup(QStringLiteral("TMainFrm"));
            // Overwrites every key that begins with NormPos, whatever follows the prefix. The
            // value is left, top, right, bottom: 2100,1500,2255,1712 is a window of 155 x 212.
            for (const QString& key : store.childKeys()) {
                if (key.startsWith(QStringLiteral("NormPos")))
                    store.setValue(key, QLatin1String(c.offScreen));
            }
        }
        const Shown shown = RunChild(QStringLiteral("show"), QLatin1String(c.scale));
        std::printf("window %s on %s\n", qPrintable(RectText(shown.Window)),
                    qPrintable(RectText(shown.Screen)));
        EXPECT_TRUE(shown.Screen.contains(shown.Window))
            << RectText(shown.Window).toStdString() << " not within "
            << RectText(shown.Screen).toStdString();
        // Compares only the corner; in the other cases being whole on the screen is all that is
        // asked.
        if (c.keptExactly) {
            EXPECT_EQ(shown.Window.topLeft(), c.saved);
        }
    }
}

// A window moved partly off the screen comes back wholly onto it once the
// move has settled; one moved to a place the screen shows whole stays.
TEST(PlacementOnScreenTest, MovedWindowIsKeptWhollyOnTheScreen) {
    const QString missing = TrayTest::MissingDesktop();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    // Without a saved placement the window does not start from a place that an earlier test left
    // behind.
    QSettings(QSettings::UserScope, FormPlacement::StoreName()).remove(QStringLiteral("TMainFrm"));
    auto frm = MakeMainFrm();
    frm->show();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return frm->isVisible() && frm.Run().StartupDone(); }, WaitMs));
    const QRect area = ScreenFit::ScreenOf(frm.get())->availableGeometry();
    const QPoint inside = area.topLeft() + QPoint(100, 100);
    frm->move(inside);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frm->pos() == inside; }, WaitMs));
    // Arriving is not enough: the pause gives the settling time to act, and the position must
    // still be the same after it.
    QTest::qWait(600);
    EXPECT_EQ(frm->pos(), inside);
    // Leaves only about 60 x 40 pixels of the window on the screen, so it hangs over both the
    // right and the bottom edge.
    frm->move(area.bottomRight() - QPoint(60, 40));
    EXPECT_TRUE(QTest::qWaitFor([&] { return area.contains(frm->frameGeometry()); }, WaitMs))
        << RectText(frm->frameGeometry()).toStdString() << " not within "
        << RectText(area).toStdString();
}

} // namespace
