// With the main window on the second of two monitors, the topic dialog,
// Config and the about box open on that monitor, centred, at their fixed
// sizes. The monitors are made on the test desktop's one X screen.
#include "support/gui/MainFrmTestSupport.h"
#include "support/gui/TrayTestSupport.h"

#include "ui/FormPlacement.h"
#include "ui/TAboutFrm.h"
#include "ui/TAddEditFrm.h"
#include "ui/TMainFrm.h"
#include "ui/TSetupFrm.h"

#include "support/ChildProcess.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace MainFrmTest;

namespace {

bool Xrandr(const QStringList& arguments) {
    QProcess xrandr;
    xrandr.start(QStringLiteral("xrandr"), arguments);
    return xrandr.waitForFinished(10000) && xrandr.exitStatus() == QProcess::NormalExit &&
           xrandr.exitCode() == 0;
}

// Splits the X screen into a left and a right monitor while it lives.
class TwoMonitors {
public:
    TwoMonitors() {
        made = Xrandr({QStringLiteral("--setmonitor"), QStringLiteral("left"),
                       QStringLiteral("400/106x600/159+0+0"), QStringLiteral("screen")}) &&
               Xrandr({QStringLiteral("--setmonitor"), QStringLiteral("right"),
                       QStringLiteral("400/106x600/159+400+0"), QStringLiteral("none")});
    }
    ~TwoMonitors() {
        Xrandr({QStringLiteral("--delmonitor"), QStringLiteral("right")});
        Xrandr({QStringLiteral("--delmonitor"), QStringLiteral("left")});
    }
    bool Made() const { return made; }

private:
    bool made = false;
};

// Runs only inside the child process of the test below.
TEST(DialogsOnTwoMonitorsTest, ChildOpensTheDialogs) {
    if (qEnvironmentVariableIsEmpty("POSTWARDEN_TWO_MONITORS"))
        GTEST_SKIP() << "runs as the child of DialogsOpenCentredOnTheMainWindowsMonitor";
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    QScreen* right = QGuiApplication::screens().at(0)->geometry().x() > 0
                         ? QGuiApplication::screens().at(0)
                         : QGuiApplication::screens().at(1);
    auto frm = MakeMainFrm();
    frm->show();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return frm->isVisible() && frm.Run().StartupDone(); }, WaitMs));
    const QPoint onRight = right->availableGeometry().topLeft() + QPoint(20, 20);
    frm->move(onRight);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frm->pos() == onRight; }, WaitMs));
    QTest::qWait(400);

    TrayTest::NoBlink tray;
    auto* about = new TAboutFrm(frm.get());
    auto* topic = new TAddEditFrm(frm.get());
    auto* config = new TSetupFrm(tray, frm.get());
    const struct {
        QWidget* dialog;
        QSize size;
    } dialogs[] = {{about, QSize(329, 169)}, {topic, QSize(400, 147)}, {config, QSize(365, 342)}};
    const QRect area = right->availableGeometry();
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.dialog->metaObject()->className());
        d.dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d.dialog));
        QTest::qWait(200);
        const QRect frame = d.dialog->frameGeometry();
        std::printf("%s at %d,%d %dx%d on %d,%d %dx%d\n", d.dialog->metaObject()->className(),
                    frame.x(), frame.y(), frame.width(), frame.height(), area.x(), area.y(),
                    area.width(), area.height());
        EXPECT_EQ(d.dialog->size(), d.size);
        EXPECT_EQ(QGuiApplication::screenAt(frame.center()), right);
        // Centred, to a pixel of rounding; a dialog wider than the monitor
        // keeps its left edge on it.
        if (d.size.width() <= area.width()) {
            EXPECT_LE(std::abs(frame.center().x() - area.center().x()), 1);
        } else {
            EXPECT_EQ(frame.left(), area.left());
        }
        if (d.size.height() <= area.height()) {
            EXPECT_LE(std::abs(frame.center().y() - area.center().y()), 1);
        } else {
            EXPECT_EQ(frame.top(), area.top());
        }
        const QString shots = qEnvironmentVariable("POSTWARDEN_SHOTS");
        if (!shots.isEmpty()) {
            // The whole X screen, both monitors.
            QProcess::execute(
                QStringLiteral("import"),
                {QStringLiteral("-window"), QStringLiteral("root"),
                 QDir(shots).filePath(QStringLiteral("two-monitors-%1-x%2.png")
                                          .arg(QLatin1String(d.dialog->metaObject()->className()))
                                          .arg(right->devicePixelRatio()))});
        }
        d.dialog->hide();
    }
    std::printf("dialogs done\n");

    // The right monitor goes: the main window comes onto the left one.
    ASSERT_TRUE(Xrandr({QStringLiteral("--delmonitor"), QStringLiteral("right")}));
    ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::screens().size() == 1; }, WaitMs));
    const QRect left = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(QTest::qWaitFor([&] { return left.contains(frm->frameGeometry()); }, WaitMs))
        << frm->frameGeometry().x() << "," << frm->frameGeometry().y();
    std::printf("window back at %d,%d\n", frm->x(), frm->y());
}

TEST(DialogsOnTwoMonitorsTest, DialogsOpenCentredOnTheMainWindowsMonitor) {
    const QString missing = TrayTest::MissingDesktop();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    if (QStandardPaths::findExecutable(QStringLiteral("xrandr")).isEmpty())
        GTEST_SKIP() << "needs xrandr";
    // Both at scale 1, then the right one at scale 2 (200 x 300 pixels: the
    // larger dialogs keep their top left corner on it).
    for (const QString& scales : {QString(), QStringLiteral("left=1;right=2")}) {
        SCOPED_TRACE(scales.toStdString());
        TwoMonitors monitors;
        ASSERT_TRUE(monitors.Made());
        QSettings(QSettings::UserScope, FormPlacement::StoreName())
            .remove(QStringLiteral("TMainFrm"));
        ChildProcess child;
        child.Environment().insert(QStringLiteral("POSTWARDEN_TWO_MONITORS"), QStringLiteral("1"));
        if (!scales.isEmpty())
            child.Environment().insert(QStringLiteral("QT_SCREEN_SCALE_FACTORS"), scales);
        ASSERT_TRUE(
            child.StartTest(QStringLiteral("DialogsOnTwoMonitorsTest.ChildOpensTheDialogs")));
        const bool finished = child.WaitFinished(120000);
        const QByteArray output = child.Output();
        ASSERT_TRUE(finished) << output.toStdString();
        std::printf("%s", output.constData());
        EXPECT_TRUE(child.Succeeded()) << output.toStdString();
        EXPECT_TRUE(output.contains("dialogs done")) << output.toStdString();
    }
}

} // namespace
