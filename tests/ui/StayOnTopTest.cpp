// Under a real window manager the four windows stay above a normal window
// that is raised over them, as the user sees them: checked on the screen.
#include "support/gui/MainFrmTestSupport.h"
#include "support/gui/TrayTestSupport.h"

#include "ui/TAboutFrm.h"
#include "ui/TAddEditFrm.h"
#include "ui/TMainFrm.h"
#include "ui/TSetupFrm.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>

using namespace MainFrmTest;
using namespace TrayTest;

namespace {

// A plain window in one colour, as another program's window.
class PlainWindow : public QWidget {
public:
    PlainWindow() {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(0, 0, 255));
        setPalette(p);
        setWindowTitle(QStringLiteral("another program"));
    }
};

// Where the X server shows the window: a window manager may have put it
// elsewhere than the program believes.
QRect OnScreen(const QWidget* form) {
    // xdotool is asked by the form's native window id. With --shell it prints one KEY=value line
    // for each figure, which the loop below turns into a map.
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"),
                   QString::number(form->winId())});
    // False when xdotool cannot be started or needs more than ten seconds. The empty rectangle
    // then stops the test at its isEmpty check.
    if (!xdotool.waitForFinished(10000))
        return {};
    QMap<QString, int> value;
    for (const QByteArray& line : xdotool.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> pair = line.split('=');
        if (pair.size() == 2)
            value[QString::fromLatin1(pair[0])] = pair[1].toInt();
    }
    // A key xdotool did not print reads as 0, so an answer without WIDTH or HEIGHT also ends as an
    // empty rectangle.
    return QRect(value.value(QStringLiteral("X")), value.value(QStringLiteral("Y")),
                 value.value(QStringLiteral("WIDTH")), value.value(QStringLiteral("HEIGHT")));
}

// Counts the pixels that have exactly PlainWindow's blue and calls the area covered when they are
// more than half. In a shot of 20 by 20 that takes 201 of the 400. The colour here and in
// PlainWindow must stay the same.
bool Covered(const QRect& area) {
    const QImage shot = Grab(area);
    int blue = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixelColor(x, y) == QColor(0, 0, 255))
                ++blue;
    return blue > shot.width() * shot.height() / 2;
}

TEST(StayOnTopTest, EveryWindowStaysAboveANormalWindowRaisedOverIt) {
    const QByteArray wm = qgetenv("POSTWARDEN_WM");
    if (wm.isEmpty() || wm == "none")
        GTEST_SKIP() << "needs a window manager (scripts/desktop-session --wm auto)";
    const QString missing = MissingDesktop();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();

    // Declared before the setup form that takes it, so it is destroyed after that form.
    NoBlink tray;
    auto mainFrm = MakeMainFrm();
    TSetupFrm setupFrm(tray);
    TAddEditFrm addEditFrm;
    TAboutFrm aboutFrm;
    const struct {
        const char* name;
        QWidget* form;
    } forms[] = {{"MainFrm", mainFrm.get()},
                 {"SetupFrm", &setupFrm},
                 {"AddEditFrm", &addEditFrm},
                 {"AboutFrm", &aboutFrm}};
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const auto& f : forms) {
        SCOPED_TRACE(f.name);
        f.form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f.form, WaitMs));
        // Made anew in each round and destroyed at its end, so the next form does not start under
        // a leftover window.
        PlainWindow other;
        other.setGeometry(screen);
        other.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&other, WaitMs));
        other.raise();
        other.activateWindow();
        // Raising and activating are requests which the window manager carries out later. Without
        // this pause the picture could show the screen before the other window was raised.
        QTest::qWait(300);
        // The middle of the form, away from its border.
        const QRect shown = OnScreen(f.form);
        ASSERT_FALSE(shown.isEmpty());
        // A difference is only printed, not failed: the check below uses the place the X server
        // reports.
        if (shown.topLeft() != f.form->mapToGlobal(QPoint(0, 0)))
            std::printf("%s: shown at %d,%d, the program believes %d,%d\n", f.name, shown.x(),
                        shown.y(), f.form->mapToGlobal(QPoint(0, 0)).x(),
                        f.form->mapToGlobal(QPoint(0, 0)).y());
        // A square of 20 by 20 about the centre. For a centre at 299,173 it starts at 289,163.
        const QRect inside(shown.center() - QPoint(10, 10), QSize(20, 20));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Covered(inside); }, 5000))
            << "the other window covers " << f.name << " at " << inside.x() << "," << inside.y();
        QImage shot = Grab(screen);
        shot.save(QStringLiteral("%1/on-top-%2-%3.png")
                      .arg(QDir::tempPath(), QString::fromLatin1(wm), QLatin1String(f.name)));
        f.form->hide();
    }
}

} // namespace
