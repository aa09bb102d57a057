// The program's windows as they are wired for a run, against a page server
// on 127.0.0.1 and the real tray: what the windows show about the alerts,
// the monitor's pause and the start-at-login entry is what the program does.
#include "app/AppForms.h"
#include "engine/Monitor.h"
#include "engine/MonitorRun.h"

#include "app/ShutdownTriggers.h"
#include "platform/gui/AnimatedTrayIcon.h"
#include "platform/gui/ClipPlayer.h"
#include "topics/TopicFile.h"
#include "ui/TAboutFrm.h"
#include "ui/TMainFrm.h"
#include "ui/TSetupFrm.h"
#include "ui/TopicButton.h"
#include "ui/TopicList.h"
#include "ui/TrayNotifier.h"

#include "support/TempDir.h"
#include "support/TestHttpServer.h"
#include "support/gui/MainFrmTestSupport.h"
#include "support/gui/TrayTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <signal.h>

using namespace TrayTest;
using MainFrmTest::Child;

namespace {

QString QPath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// A page whose stripped text differs from `Old` by far more than the
// change test's tolerance.
const std::string Old = "First reply";
std::string NewPage(int round) {
    return "<p>First reply</p><p>Reply number " + std::to_string(round) +
           " with a good many more words</p>";
}

struct AppFormsFixture : testing::Test {
    AppFormsFixture()
        : storeFile(dir / "config" / "Postwarden.conf"),
          entryFile(dir / "autostart" / "Postwarden.desktop") {}

    void TearDown() override {
        MainFrmTest::CancelModalWatches();
        forms.reset();
    }

    // The data file holds one topic per path, stored with the old text and
    // due after `countdown` ticks.
    void WriteTopics(std::initializer_list<const char*> paths, int32_t countdown) {
        TopicArray topics;
        for (const char* path : paths) {
            server.Set(path, TestHttpReply::Ok(NewPage(1)));
            AddLoadedTopic(topics, {.Name = std::string("topic ") + path,
                                    .Url = server.Url(path),
                                    .LastLength = int32_t(Old.size()),
                                    .Countdown = countdown,
                                    .LastText = Old});
        }
        SaveTopics(topics, dir / "postwarden.dat");
    }

    void WriteStore(const KeyValueStore::Values& values) {
        KeyValueStore store(QPath(storeFile));
        ASSERT_TRUE(store.Write(values));
    }

    // Creates the windows and shows the main window, which runs the start.
    void Start() {
        AppForms::Places places;
        places.DataFile = dir / "postwarden.dat";
        places.StoreLocation = QPath(storeFile);
        places.StartupLocation = QPath(entryFile);
        forms = std::make_unique<AppForms>(places);
        forms->Show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return forms->Run->StartupDone(); }, WaitMs));
    }

    // The Config dialog as the main menu opens it: `act` sees it open and
    // closes it; false when it never showed.
    bool WithConfig(const std::function<void(TSetupFrm*)>& act) {
        bool shown = false;
        MainFrmTest::WhenModal<TSetupFrm>([&](TSetupFrm* dialog) {
            shown = true;
            act(dialog);
        });
        forms->MainFrm->Config1Click();
        return shown;
    }

    TMainFrm& Main() { return *forms->MainFrm; }
    Monitor& Engine() { return *forms->Engine; }
    TrayNotifier& Tray() { return *forms->Tray; }

    TempDir dir;
    std::filesystem::path storeFile;
    std::filesystem::path entryFile;
    TestHttpServer server;
    std::unique_ptr<AppForms> forms;
};

// Nothing is stored yet: the dialog shows "Flash Tray Icon" checked, so the
// first change the scheduler finds blinks the icon in the tray.
TEST_F(AppFormsFixture, FirstRunBlinksTheRealTrayForAChangeTheSchedulerFound) {
    const QString noDesktop = MissingDesktop();
    if (!noDesktop.isEmpty())
        GTEST_SKIP() << noDesktop.toStdString();
    WriteTopics({"/thread"}, 8); // due after the dialog's start-up timer fired
    Start();
    ASSERT_FALSE(std::filesystem::exists(storeFile)) << "a first run";
    bool flashChecked = false;
    ASSERT_TRUE(WithConfig([&](TSetupFrm* dialog) {
        flashChecked = Child<QCheckBox>(*dialog, "FlashCheck")->isChecked();
        Child<QPushButton>(*dialog, "FlatButton3")->click();
    }));
    EXPECT_TRUE(flashChecked);
    const QRect place = WaitForTrayPlace([&] { return Tray().TrayIcon()->Geometry(); });
    ASSERT_FALSE(place.isEmpty());

    ASSERT_TRUE(QTest::qWaitFor([&] { return Engine().Topics()[0].State == tsNew; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Tray().IsBlinking(); }, 5000))
        << "the change passed in silence";
    EXPECT_TRUE(BlinksOnScreen(place));
    MainFrmTest::Screenshot(QStringLiteral("first-run-alert"));
}

// OK puts the confirmed values to work at once: a change after turning
// flashing on blinks, a change after turning it off stays quiet, and the
// typed interval counts from the next countdown reset. Cancel changes
// nothing the program does.
TEST_F(AppFormsFixture, ConfigOkTakesEffectAtOnceAndCancelDoesNot) {
    WriteStore({{QStringLiteral("allurlcheck"), QStringLiteral("false")},
                {QStringLiteral("interval"), QStringLiteral("600")},
                {QStringLiteral("FlashCheck"), QStringLiteral("false")},
                {QStringLiteral("PlayCheck"), QStringLiteral("false")}});
    WriteTopics({"/thread"}, 600);
    Start();
    ASSERT_FALSE(Engine().Settings().FlashEnabled);

    // Cancel with everything changed: the program goes on as it was.
    ASSERT_TRUE(WithConfig([](TSetupFrm* dialog) {
        Child<QCheckBox>(*dialog, "FlashCheck")->setChecked(true);
        Child<QCheckBox>(*dialog, "PlayCheck")->setChecked(true);
        Child<QComboBox>(*dialog, "FlatComboBox1")->setEditText(QStringLiteral("7"));
        Child<QPushButton>(*dialog, "FlatButton3")->click();
    }));
    EXPECT_FALSE(Engine().Settings().FlashEnabled);
    EXPECT_FALSE(Engine().Settings().SoundEnabled);
    EXPECT_EQ(Engine().Settings().CheckInterval, 600);

    // OK with the same values (left in the dialog by the Cancel).
    ASSERT_TRUE(WithConfig([](TSetupFrm* dialog) {
        Child<QCheckBox>(*dialog, "PlayCheck")->setChecked(false); // no sound in this test
        Child<QPushButton>(*dialog, "FlatButton1")->click();
    }));
    EXPECT_TRUE(Engine().Settings().FlashEnabled);
    EXPECT_EQ(Engine().Settings().CheckInterval, 7);
    Main().CheckItnow1Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Engine().Topics()[0].State == tsNew; }, 30000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Tray().IsBlinking(); }, 5000)) << "flashing turned on";
    EXPECT_LE(Engine().Topics()[0].Countdown, 7) << "the new interval counts from the reset";

    // The user reads the topic; then turns flashing off.
    MainFrmTest::UrlCatcher catcher;
    MainFrmTest::ScrollBox1Of(Main())->FindButton(0)->click();
    ASSERT_FALSE(Tray().IsBlinking());
    ASSERT_TRUE(WithConfig([](TSetupFrm* dialog) {
        Child<QCheckBox>(*dialog, "FlashCheck")->setChecked(false);
        Child<QComboBox>(*dialog, "FlatComboBox1")->setEditText(QStringLiteral("not a number"));
        Child<QPushButton>(*dialog, "FlatButton1")->click();
    }));
    EXPECT_FALSE(Engine().Settings().FlashEnabled);
    EXPECT_EQ(Engine().Settings().CheckInterval, DefaultCheckInterval)
        << "as the next start would read the stored text";
    server.Set("/thread", TestHttpReply::Ok(NewPage(2) + "<p>and a further paragraph</p>"));
    Main().CheckItnow1Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Engine().Topics()[0].State == tsNew; }, 30000));
    QTest::qWait(1000);
    EXPECT_FALSE(Tray().IsBlinking()) << "flashing turned off";
}

// With "Check all topics at start" on, the first round of checks finds its
// changes before the dialog's timer fires about two seconds after start;
// that firing ends only a test blink, so the alert is still on later.
TEST_F(AppFormsFixture, AChangeFoundAtACheckAllStartStillBlinksAfterThreeSeconds) {
    WriteStore({{QStringLiteral("allurlcheck"), QStringLiteral("true")},
                {QStringLiteral("interval"), QStringLiteral("120")},
                {QStringLiteral("FlashCheck"), QStringLiteral("true")},
                {QStringLiteral("PlayCheck"), QStringLiteral("false")}});
    WriteTopics({"/thread"}, 100); // due only through the check at start
    Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Tray().IsBlinking(); }, 30000));
    if (forms->SetupFrm == nullptr) {
        // The dialog is not made until it is needed: no timer of its own yet.
    } else if (Child<QTimer>(*forms->SetupFrm, "TimerFlash")->isActive()) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !Child<QTimer>(*forms->SetupFrm, "TimerFlash")->isActive(); }, WaitMs));
    } else {
        // A loaded machine found the change only after the start-up firing:
        // the timer's handler runs once more, as that firing would have.
        forms->SetupFrm->TimerFlashTimer();
    }
    QTest::qWait(1000);
    EXPECT_TRUE(Tray().IsBlinking()) << "the start-up timer swallowed the alert";
    EXPECT_EQ(Engine().Topics()[0].State, tsNew);
}

// The Config dialog and the about box are made only when first asked for,
// the dialog then holding the values loaded at start; until then a save
// writes those values, as the dialog would have.
TEST_F(AppFormsFixture, ConfigDialogAndAboutBoxAreMadeWhenFirstNeeded) {
    WriteStore({{QStringLiteral("allurlcheck"), QStringLiteral("false")},
                {QStringLiteral("interval"), QStringLiteral("600")},
                {QStringLiteral("FlashCheck"), QStringLiteral("false")},
                {QStringLiteral("PlayCheck"), QStringLiteral("true")},
                {QStringLiteral("SoundFile"), QStringLiteral("/nowhere/ding.wav")}});
    WriteTopics({"/thread"}, 600);
    Start();
    EXPECT_EQ(forms->SetupFrm, nullptr);
    EXPECT_EQ(forms->AboutFrm, nullptr);
    std::filesystem::remove(storeFile);
    forms->SaveNow();
    const KeyValueStore saved(QPath(storeFile));
    EXPECT_EQ(saved.Read(QStringLiteral("interval")), QStringLiteral("600"));
    EXPECT_EQ(saved.Read(QStringLiteral("FlashCheck")), QStringLiteral("false"));
    EXPECT_EQ(saved.Read(QStringLiteral("PlayCheck")), QStringLiteral("true"));
    EXPECT_EQ(saved.Read(QStringLiteral("SoundFile")), QStringLiteral("/nowhere/ding.wav"));
    EXPECT_EQ(forms->SetupFrm, nullptr) << "a save needs no dialog";

    SetupValues shown;
    ASSERT_TRUE(WithConfig([&](TSetupFrm* dialog) {
        shown = dialog->Values();
        Child<QPushButton>(*dialog, "FlatButton3")->click();
    }));
    SetupValues loaded = forms->Run->LoadedValues();
    loaded.StartupCheck = shown.StartupCheck; // the login entry as it is now
    EXPECT_EQ(shown, loaded);
    EXPECT_EQ(shown.IntervalText, QStringLiteral("600"));
    EXPECT_FALSE(shown.FlashCheck);
    EXPECT_EQ(shown.SoundFile, QStringLiteral("/nowhere/ding.wav"));
    EXPECT_NE(forms->SetupFrm, nullptr);

    bool aboutShown = false;
    MainFrmTest::WhenModal<QDialog>([&](QDialog* box) {
        aboutShown = box == static_cast<QDialog*>(forms->AboutFrm);
        box->reject();
    });
    Main().About1Click();
    EXPECT_TRUE(aboutShown);
}

// A change's sound is played by the alerts from the settings: neither an
// empty nor a set sound file makes the Config dialog.
TEST_F(AppFormsFixture, AChangesSoundNeedsNoConfigDialog) {
    const std::filesystem::path sound = dir / "ding.wav";
    ASSERT_TRUE(QFile::copy(ClipPlayer::ClipPath(ClipPlayer::seMenuClick), QPath(sound)));
    WriteStore({{QStringLiteral("allurlcheck"), QStringLiteral("true")},
                {QStringLiteral("interval"), QStringLiteral("600")},
                {QStringLiteral("FlashCheck"), QStringLiteral("false")},
                {QStringLiteral("PlayCheck"), QStringLiteral("true")},
                {QStringLiteral("SoundFile"), QString()}});
    WriteTopics({"/thread"}, 600);
    Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Engine().Topics()[0].State == tsNew; }, 30000));
    QTest::qWait(500);
    EXPECT_EQ(forms->SetupFrm, nullptr) << "an empty sound file plays nothing";

    forms.reset();
    WriteStore({{QStringLiteral("SoundFile"), QPath(sound)}});
    WriteTopics({"/thread"}, 600);
    Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Engine().Topics()[0].State == tsNew; }, 30000));
    QTest::qWait(500);
    EXPECT_EQ(Engine().Settings().SoundFileName, QPath(sound));
    EXPECT_EQ(forms->SetupFrm, nullptr) << "the sound file is played without the dialog";
}

// A delete while the monitor is paused leaves it paused: the tray still
// shows the paused picture, both menus offer "R&un Monitor", and no fetch
// starts until the user runs the monitor again.
TEST_F(AppFormsFixture, DeleteWhilePausedStaysPaused) {
    const QString noDesktop = MissingDesktop();
    WriteTopics({"/one", "/two"}, 100);
    Start();
    MainFrmTest::Child<QAction>(*Tray().TrayPopupMenu(), "TrayDisableMenu")->trigger();
    ASSERT_FALSE(Engine().IsRunning());

    MainFrmTest::AnswerDelete(true);
    MainFrmTest::MenuOn(Main(), 1);
    Main().Delete1Click();
    ASSERT_EQ(Engine().Topics().size(), 1u);
    MainFrmTest::Child<QAction>(*Tray().TrayPopupMenu(), "CheckItnow1")
        ->trigger(); // due now, but nothing may go out
    QTest::qWait(1500);
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_FALSE(Engine().IsRunning());
    Tray().TrayPopupMenuPopup();
    EXPECT_TRUE(
        MainFrmTest::Child<QAction>(*Tray().TrayPopupMenu(), "TrayEnableMenu")->isEnabled());
    EXPECT_FALSE(
        MainFrmTest::Child<QAction>(*Tray().TrayPopupMenu(), "TrayDisableMenu")->isEnabled());
    Main().MainMenuPopup();
    EXPECT_TRUE(MainFrmTest::ActionOf(Main(), "RunMonitor1")->isEnabled());
    EXPECT_FALSE(MainFrmTest::ActionOf(Main(), "PauseMonitor1")->isEnabled());
    if (noDesktop.isEmpty()) {
        const QRect place = WaitForTrayPlace([&] { return Tray().TrayIcon()->Geometry(); });
        ASSERT_FALSE(place.isEmpty());
        EXPECT_TRUE(WaitForScreen(place, Shown::Paused));
        MainFrmTest::Screenshot(QStringLiteral("delete-while-paused"));
    }

    MainFrmTest::Child<QAction>(*Tray().TrayPopupMenu(), "TrayEnableMenu")->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.RequestCount() >= 1; }, 30000))
        << "running again, the due topic goes out";
}

// Once a store exists the start-at-login box shows whether the entry is
// there, also after the user removed it by hand; an OK then leaves it
// removed. On a first run the box is checked and OK creates the entry.
TEST_F(AppFormsFixture, StartupBoxShowsWhetherTheEntryExists) {
    WriteTopics({}, 0);
    Start();
    bool checked = false;
    ASSERT_TRUE(WithConfig([&](TSetupFrm* dialog) {
        checked = Child<QCheckBox>(*dialog, "StartupCheck")->isChecked();
        Child<QPushButton>(*dialog, "FlatButton1")->click();
    }));
    EXPECT_TRUE(checked) << "a first run";
    ASSERT_TRUE(std::filesystem::exists(entryFile));

    std::filesystem::remove(entryFile); // by hand, outside the program
    ASSERT_TRUE(WithConfig([&](TSetupFrm* dialog) {
        checked = Child<QCheckBox>(*dialog, "StartupCheck")->isChecked();
        Child<QPushButton>(*dialog, "FlatButton1")->click();
    }));
    EXPECT_FALSE(checked);
    EXPECT_FALSE(std::filesystem::exists(entryFile)) << "OK must not bring it back";

    // The next start too.
    forms.reset();
    Start();
    ASSERT_TRUE(WithConfig([&](TSetupFrm* dialog) {
        checked = Child<QCheckBox>(*dialog, "StartupCheck")->isChecked();
        Child<QCheckBox>(*dialog, "StartupCheck")->setChecked(true);
        Child<QPushButton>(*dialog, "FlatButton1")->click();
    }));
    EXPECT_FALSE(checked);
    EXPECT_TRUE(std::filesystem::exists(entryFile));
    ASSERT_TRUE(WithConfig([&](TSetupFrm* dialog) {
        checked = Child<QCheckBox>(*dialog, "StartupCheck")->isChecked();
        Child<QPushButton>(*dialog, "FlatButton3")->click();
    }));
    EXPECT_TRUE(checked);
}

// A termination signal while the Config dialog is open closes it without
// confirming anything: the stored settings stay as they were, the topics
// are saved, the run ends. A save meanwhile (the session's commit) keeps
// the unconfirmed edits out as well.
TEST_F(AppFormsFixture, SignalWithTheConfigDialogOpenDropsWhatWasBeingEdited) {
    WriteStore({{QStringLiteral("allurlcheck"), QStringLiteral("false")},
                {QStringLiteral("interval"), QStringLiteral("60")},
                {QStringLiteral("FlashCheck"), QStringLiteral("true")},
                {QStringLiteral("PlayCheck"), QStringLiteral("false")}});
    WriteTopics({}, 0);
    Start();
    AddTopic(Engine().Topics(), "added in this run", "", server.Url("/one"));
    ShutdownTriggers triggers({[this] { forms->Exit(); }, [this] { forms->SaveNow(); }});
    ASSERT_TRUE(triggers.SignalsWatched());

    ASSERT_TRUE(WithConfig([&](TSetupFrm* dialog) {
        Child<QCheckBox>(*dialog, "FlashCheck")->setChecked(false);
        Child<QComboBox>(*dialog, "FlatComboBox1")->setEditText(QStringLiteral("45"));
        triggers.CommitData();
        const KeyValueStore committed(QPath(storeFile));
        EXPECT_EQ(committed.Read(QStringLiteral("FlashCheck")), QStringLiteral("true"));
        EXPECT_EQ(committed.Read(QStringLiteral("interval")), QStringLiteral("60"));
        ::raise(SIGTERM); // taken in the dialog's own event loop
    }));
    EXPECT_TRUE(forms->IsClosed());
    EXPECT_FALSE(forms->SetupFrm->isVisible());
    const KeyValueStore store(QPath(storeFile));
    EXPECT_EQ(store.Read(QStringLiteral("FlashCheck")), QStringLiteral("true"));
    EXPECT_EQ(store.Read(QStringLiteral("interval")), QStringLiteral("60"));
    TopicArray saved;
    LoadTopics(saved, dir / "postwarden.dat");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].Name, "added in this run");
}

} // namespace
