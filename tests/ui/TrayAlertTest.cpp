/*
 * Exercises the alert path end to end: a topic with stale stored text is checked against a local
 * HTTP server, and the tests watch how the tray icon, the sound and the Config dialog react. The
 * fixture ties one Monitor to a tray, a dialog and an alert center, and leaves it paused. Each
 * test prepares its page and sound settings, lets the dialog's start-up timer run out, and only
 * then calls Run. The results arrive through the Qt event loop, so the tests wait for them instead
 * of asserting right after Run.
 */
#include "engine/Monitor.h"
#include "platform/gui/AnimatedTrayIcon.h"
#include "platform/gui/NotificationClient.h"
#include "platform/gui/SoundFilePlayer.h"
#include "settings/Settings.h"
#include "topics/TopicTable.h"
#include "ui/AlertCenter.h"
#include "ui/DesktopAlert.h"
#include "ui/TSetupFrm.h"
#include "ui/TrayNotifier.h"

#include "support/TempDir.h"
#include "support/TestHttpServer.h"
#include "support/gui/FakeNotificationServer.h"
#include "support/gui/MainFrmTestSupport.h"
#include "support/gui/TrayTestSupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace TrayTest;
using MainFrmTest::Child;

namespace {

// The whole alert path: the tick finds a changed page on a local server, the
// alerts play the sound file the settings name and blink the real tray icon.
struct TrayAlertFixture : testing::Test {
    // The tray is built before the dialog and the alert center, because both are given a reference
    // or a raw pointer to it.
    TrayAlertFixture() {
        settings.SoundEnabled = true;
        settings.FlashEnabled = true;
        engine.Pause(); // each test runs it when its page is ready
        engine.Settings().CheckInterval = 120;

        TrayNotifier::Parts parts;
        parts.MainWindow = &mainWindow;
        parts.Engine = &engine;
        tray = std::make_unique<TrayNotifier>(parts);
        setupFrm = std::make_unique<TSetupFrm>(*tray);
        AlertCenter::Parts alertParts;
        alertParts.Engine = &engine;
        alertParts.Tray = tray.get();
        alerts = std::make_unique<AlertCenter>(alertParts);
    }
    // The body of a destructor runs before the members are destroyed, so the tray icon still
    // exists during this call.
    ~TrayAlertFixture() override { LetTheHostTakeTheIcon(); }

    // A topic whose stored text is the old page; the server has a new one.
    void WatchChangedPage() {
        server.Set("/thread",
                   TestHttpReply::Ok("<html><body><p>First reply</p>"
                                     "<p>Second reply, with a few more words</p></body></html>"));
        // LastLength is taken from this string, so the stored length (11) and the stored text
        // agree. The served page adds a second paragraph, which makes the check see a change.
        const std::string old = "First reply";
        AddLoadedTopic(engine.Topics(), {.Name = "Forum thread",
                                         .Url = server.Url("/thread"),
                                         .LastLength = int32_t(old.size()),
                                         .LastText = old});
    }

    // Chosen in the Config dialog and confirmed: the alerts play it.
    void ChooseSound(const QString& file) {
        // Reads all the dialog's values and changes one, so the others go back as they were. The
        // settings get the same name directly, as no button is pressed here.
        SetupValues values = setupFrm->Values();
        values.SoundFile = file;
        setupFrm->SetValues(values);
        settings.SoundFileName = file;
    }

    // Lets the dialog's start-up firing of TimerFlash pass first, so that
    // what the test sees is the alert alone.
    void PassStartUpTimer() {
        // The wait runs the event loop, without which the timer could not fire. A failed ASSERT
        // returns from this helper only, not from the test that called it.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !Child<QTimer>(*setupFrm, "TimerFlash")->isActive(); }, WaitMs));
    }

    // Members are destroyed in reverse order: the alert center, the dialog and the tray go before
    // the window and the monitor they point to.
    TempDir dir;
    TestHttpServer server;
    Monitor engine;
    // An alias, not a copy: what a test writes here is what the monitor's settings hold. It has to
    // be declared after engine.
    AppSettings& settings = engine.Settings();
    QWidget mainWindow;
    std::unique_ptr<TrayNotifier> tray;
    std::unique_ptr<TSetupFrm> setupFrm;
    std::unique_ptr<AlertCenter> alerts;
};

// The one test here that needs both a screen and audio; it is skipped with the reasons joined if
// either is missing.
TEST_F(TrayAlertFixture, ChangedPageBlinksTheRealIconAndPlaysTheSound) {
    const QString noDesktop = MissingDesktop();
    const QString noAudio = MissingAudio();
    if (!noDesktop.isEmpty() || !noAudio.isEmpty())
        GTEST_SKIP() << (noDesktop + QLatin1Char(' ') + noAudio).toStdString();
    const QRect place = WaitForTrayPlace([&] { return tray->TrayIcon()->Geometry(); });
    ASSERT_FALSE(place.isEmpty());
    const QString tone = QString::fromStdString((dir / "alert.wav").string());
    ASSERT_TRUE(MakeTone(tone, 1.0, 0.5));
    ChooseSound(tone);
    WatchChangedPage();
    PassStartUpTimer();

    // The monitor is started inside the callback so that the tone falls within the recording. The
    // ASSERT in the lambda leaves only the lambda, so the checks below run even when no alert
    // came.
    const int peak = RecordPeak(
        [&] {
            engine.Run();
            ASSERT_TRUE(QTest::qWaitFor([&] { return tray->IsBlinking(); }, 30000)) << "no alert";
        },
        2000);
    EXPECT_EQ(engine.Topics()[0].State, tsNew);
    RecordProperty("peak", peak);
    EXPECT_GT(peak, 8000) << "the sound did not reach the audio server";

    EXPECT_TRUE(BlinksOnScreen(place)) << "two pictures 400 ms apart are not the two frames";

    // The alert lasts until the user ends it.
    QTest::qWait(2500);
    EXPECT_TRUE(tray->IsBlinking());
    ASSERT_TRUE(ClickAt(place.center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tray->IsBlinking(); }, WaitMs));
    EXPECT_TRUE(WaitForScreen(place, Shown::Normal));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Child<QPushButton>(*setupFrm, "ListenBtn")->isEnabled(); }, 20000));
    EXPECT_TRUE(SoundErrorBoxes().isEmpty());
}

// Sound is off, so this test needs no audio. The dialog's test button is clicked while a page
// alert is already blinking, and the alert must win.
TEST_F(TrayAlertFixture, TestWhileARealAlertBlinksDoesNothing) {
    settings.SoundEnabled = false;
    WatchChangedPage();
    PassStartUpTimer();
    engine.Run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray->IsBlinking(); }, 30000)) << "no alert";

    setupFrm->show();
    Child<QPushButton>(*setupFrm, "TestTrayBtn")->click();
    // A trial that had started would show in the button's caption, its enabled state or the
    // running TimerFlash, so all three are checked.
    EXPECT_EQ(Child<QPushButton>(*setupFrm, "TestTrayBtn")->text(), QStringLiteral("test"));
    EXPECT_TRUE(Child<QPushButton>(*setupFrm, "TestTrayBtn")->isEnabled());
    EXPECT_FALSE(Child<QTimer>(*setupFrm, "TimerFlash")->isActive());
    // Half a second longer than a trial's two seconds, so a stop caused by the click would have
    // happened by now.
    QTest::qWait(2500);
    EXPECT_TRUE(tray->IsBlinking()) << "the alert goes on past the test's two seconds";

    // Closing the dialog ends the alert, whoever started it.
    Child<QPushButton>(*setupFrm, "FlatButton3")->click();
    EXPECT_FALSE(tray->IsBlinking());
}

// Sound stays enabled but no file is chosen, so the alert runs with an empty file name.
TEST_F(TrayAlertFixture, NotifyWithAnEmptySoundBoxStillBlinks) {
    WatchChangedPage();
    PassStartUpTimer();
    engine.Run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray->IsBlinking(); }, 30000));
    // Nothing signals that a box did not appear, so a fixed delay gives one the time to show up.
    QTest::qWait(500);
    EXPECT_TRUE(SoundErrorBoxes().isEmpty());
    EXPECT_TRUE(Child<QPushButton>(*setupFrm, "ListenBtn")->isEnabled());
    // There are two players, the dialog's and the alert center's; neither may have opened
    // anything.
    EXPECT_FALSE(Child<SoundFilePlayer>(*setupFrm, "MediaPlayer")->IsOpen());
    EXPECT_FALSE(alerts->Sound()->IsOpen());
}

// The file name points into the temporary directory, but the file is never created, so playing it
// has to fail.
TEST_F(TrayAlertFixture, AMissingSoundFileWarnsOnceFromTheTickAndTheTickGoesOn) {
    ChooseSound(QString::fromStdString((dir / "gone.wav").string()));
    WatchChangedPage();
    PassStartUpTimer();
    engine.Run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray->IsBlinking(); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([] { return !SoundErrorBoxes().isEmpty(); }, WaitMs));
    // Leaves time for a second box after the first, so that the count of exactly one means
    // something.
    QTest::qWait(1500);
    EXPECT_EQ(SoundErrorBoxes().size(), 1);
    EXPECT_TRUE(engine.IsRunning()) << "the box does not hold the monitor";
    EXPECT_TRUE(Child<QPushButton>(*setupFrm, "ListenBtn")->isEnabled());
    // Closed here so that the box is not left on screen for the tests that follow.
    CloseSoundErrorBoxes();
}

} // namespace

namespace {

// A desktop without a notification server: the bubble's call fails, nothing
// is shown or said about it, and the tray's alert works as ever.
TEST_F(TrayAlertFixture, WithoutANotificationServerTheIconStillBlinks) {
    const QString noDesktop = MissingDesktop();
    if (!noDesktop.isEmpty())
        GTEST_SKIP() << noDesktop.toStdString();
    PrivateBus bus; // a bus on which nobody serves notifications
    if (!bus.Running())
        GTEST_SKIP() << "needs dbus-daemon";
    // The connect callback captures the bus by reference, so the bus is declared before the alert
    // and outlives it.
    DesktopAlert::Parts parts;
    parts.Topics = &engine.Topics();
    DesktopAlert alert(parts, new NotificationClient(QStringLiteral("Postwarden"), nullptr, [&] {
                           return bus.Connect(QStringLiteral("alert"));
                       }));
    QObject::connect(&engine, &Monitor::TopicsTurnedNew, &alert, &DesktopAlert::TopicsTurnedNew);
    // Set up before the monitor runs, so that no failure goes unrecorded.
    QSignalSpy failed(alert.Client(), &NotificationClient::Failed);
    const QRect place = WaitForTrayPlace([&] { return tray->TrayIcon()->Geometry(); });
    ASSERT_FALSE(place.isEmpty());
    settings.SoundEnabled = false;
    WatchChangedPage();
    PassStartUpTimer();

    engine.Run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray->IsBlinking(); }, 30000)) << "no alert";
    ASSERT_TRUE(failed.wait(30000)) << "the bubble was not even tried";
    // Notification servers never hand out the id 0, so it stands for no bubble shown.
    EXPECT_EQ(alert.Client()->Id(), 0u);
    EXPECT_TRUE(BlinksOnScreen(place));
    // The modal check catches a blocking dialog; the loop below also finds a visible message box
    // that is not modal.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "an error was shown";
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->isVisible() && qobject_cast<QMessageBox*>(window))
            << window->objectName().toStdString();
}

} // namespace
