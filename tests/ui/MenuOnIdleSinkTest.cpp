// How soon the main menu opens after a click on "Menu", on the session's
// audio server and on one whose sink idles far ahead (no sound card).
#include "support/gui/MainFrmTestSupport.h"
#include "support/gui/TrayTestSupport.h"

#include "ui/FormPlacement.h"
#include "ui/TMainFrm.h"

#include "support/ChildProcess.h"
#include "support/IdleAudioServer.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QSettings>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace MainFrmTest;

namespace {

// Runs only inside the child processes of the test below: clicks "Menu"
// five times, the pointer coming onto the button first as a person's does
// (its tick plays too), and says how long the menu took to show.
TEST(MenuOnIdleSinkTest, ChildClicksMenu) {
    if (qEnvironmentVariableIsEmpty("POSTWARDEN_MENU_CLICKS"))
        GTEST_SKIP() << "runs as the child of MenuOpensSoonAfterTheClick";
    auto frm = MakeMainFrm();
    frm->show();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return frm->isVisible() && frm.Run().StartupDone(); }, WaitMs));
    auto* button = frm.Find<QToolButton>("FlatSpeedButton1");
    auto* menu = frm.Find<QMenu>("MainMenu");
    double longest = 0;
    int opened = 0;
    for (int round = 0; round < 5; ++round) {
        QTest::mouseMove(frm.get(), frm->rect().center());
        QTest::qWait(300);
        QTest::mouseMove(button, button->rect().center());
        QTest::qWait(300);
        QElapsedTimer clicked;
        clicked.start();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        if (QTest::qWaitFor([&] { return menu->isVisible(); }, WaitMs))
            ++opened;
        longest = std::max(longest, double(clicked.nsecsElapsed()) / 1e6);
        menu->hide();
        QTest::qWait(300);
    }
    std::printf("menu opened %d times, at most %.1f ms after the click\n", opened, longest);
}

TEST(MenuOnIdleSinkTest, MenuOpensSoonAfterTheClick) {
    const QString missing = TrayTest::MissingAudio();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    IdleAudioServer idle;
    if (!idle.Start())
        GTEST_SKIP() << idle.Error().toStdString();
    for (const QString& server : {qEnvironmentVariable("PULSE_SERVER"), idle.Address()}) {
        SCOPED_TRACE(server.toStdString());
        // Centred, so that the menu opens over the window and the pointer
        // stays in it.
        QSettings(QSettings::UserScope, FormPlacement::StoreName())
            .remove(QStringLiteral("TMainFrm"));
        ChildProcess child;
        child.Environment().insert(QStringLiteral("POSTWARDEN_MENU_CLICKS"), QStringLiteral("1"));
        child.Environment().insert(QStringLiteral("PULSE_SERVER"), server);
        ASSERT_TRUE(child.StartTest(QStringLiteral("MenuOnIdleSinkTest.ChildClicksMenu")));
        const bool finished = child.WaitFinished(120000);
        const QByteArray output = child.Output();
        ASSERT_TRUE(finished) << output.toStdString();
        const QByteArray tag("menu opened 5 times, at most ");
        const qsizetype at = output.indexOf(tag);
        ASSERT_GE(at, 0) << output.toStdString();
        const double longest = output.mid(at + tag.size()).split(' ').front().toDouble();
        std::printf("%s: %.1f ms\n", qPrintable(server), longest);
        // Generous: the menu's own clip is 97 ms; before the wait was bounded
        // the idle sink held it 1 to 3 s.
        EXPECT_LT(longest, 1000) << output.toStdString();
    }
}

} // namespace
