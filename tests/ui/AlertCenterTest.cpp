// The one owner of the alerts: what a tick with new topics sets off (sound,
// blinking, bubble) as the settings say, the end of the alert when a topic
// is opened, and one sound warning at a time for a file that cannot play.
#include "ui/AlertCenter.h"

#include "engine/Monitor.h"
#include "platform/gui/AnimatedTrayIcon.h"
#include "platform/gui/SoundFilePlayer.h"
#include "ui/TrayNotifier.h"

#include "support/TempDir.h"
#include "support/gui/MainFrmTestSupport.h"
#include "support/gui/TrayTestSupport.h"

#include <QMessageBox>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>

using namespace TrayTest;

namespace {

// A paused monitor with one topic, wired to a real tray notifier and alert center. The order of
// the members matters: alerts and tray hold pointers to what is declared above them, and members
// are destroyed in reverse, so the users go before the engine and the main window.
struct AlertCenterFixture : testing::Test {
    AlertCenterFixture() {
        // A fresh topic is due at once, so the monitor is paused before one is added; the tests
        // then set off the alerts themselves.
        engine.Pause();
        AddTopic(engine.Topics(), "Forum thread", "", "http://127.0.0.1:9/thread");
        TrayNotifier::Parts trayParts;
        trayParts.MainWindow = &mainWindow;
        trayParts.Engine = &engine;
        // The tray has to exist before the alert center, which is handed its raw pointer.
        tray = std::make_unique<TrayNotifier>(trayParts);
        AlertCenter::Parts parts;
        parts.Engine = &engine;
        parts.Tray = tray.get();
        alerts = std::make_unique<AlertCenter>(parts);
    }
    // The body runs before any member is destroyed, so leftover warning boxes are closed while the
    // alert center and the main window still exist.
    ~AlertCenterFixture() override {
        CloseSoundErrorBoxes();
        LetTheHostTakeTheIcon();
    }

    QString File(const std::string& name) const {
        return QString::fromStdString((dir / name).string());
    }

    TempDir dir;
    QWidget mainWindow;
    Monitor engine;
    AppSettings& settings = engine.Settings();
    std::unique_ptr<TrayNotifier> tray;
    std::unique_ptr<AlertCenter> alerts;
};

TEST_F(AlertCenterFixture, NotifyPlaysThenBlinksAsTheSettingsSay) {
    const QString tone = File("tone.wav");
    ASSERT_TRUE(MakeTone(tone, 0.2, 0.1));
    settings.SoundFileName = tone;
    const struct {
        bool sound, flash;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "sound " << c.sound << ", flash " << c.flash);
        // The third case leaves the icon blinking; without this stop the fourth would pass even if
        // Notify did nothing to the tray.
        tray->StopBlinking();
        // A new spy in each round starts counting from zero.
        QSignalSpy played(alerts.get(), &AlertCenter::SoundStarted);
        settings.SoundEnabled = c.sound;
        settings.FlashEnabled = c.flash;
        alerts->Notify({0});
        EXPECT_EQ(played.size(), c.sound ? 1 : 0);
        EXPECT_EQ(alerts->Sound()->FileName(), c.sound ? tone : QString());
        EXPECT_EQ(tray->IsBlinking(), c.flash);
        // The third case has sound off right after one that played and expects an empty file name,
        // so the player must be closed between rounds.
        alerts->Sound()->Close();
    }
}

TEST_F(AlertCenterFixture, TheMonitorsTickReachesItWithTheTopics) {
    settings.FlashEnabled = true;
    settings.SoundEnabled = false;
    // Emits the monitor's signal in place of a real check, which shows that the alert center
    // connected itself when it was built.
    Q_EMIT engine.TopicsTurnedNew({0});
    EXPECT_TRUE(tray->IsBlinking());
}

TEST_F(AlertCenterFixture, NotifyWhileBlinkingGoesOnWithoutRestartAndPlaysAgain) {
    const QString tone = File("tone.wav");
    ASSERT_TRUE(MakeTone(tone, 1.0, 0.1));
    settings.SoundFileName = tone;
    settings.SoundEnabled = true;
    settings.FlashEnabled = true;
    QSignalSpy played(alerts.get(), &AlertCenter::SoundStarted);
    alerts->Notify({0});
    // Blinking starts at frame 0, so a restart can be told apart only once the icon has reached
    // frame 1.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray->TrayIcon()->CurrentFrame() == 1; }, WaitMs));
    alerts->Notify({0});
    // Read straight after Notify without waiting, so that the ordinary blinking gets no time to
    // move the frame on.
    EXPECT_EQ(tray->TrayIcon()->CurrentFrame(), 1) << "a restart would show the first frame";
    EXPECT_TRUE(tray->IsBlinking());
    EXPECT_EQ(played.size(), 2);
}

TEST_F(AlertCenterFixture, AnEmptySoundFileNameStillBlinksAndSaysNothing) {
    settings.SoundEnabled = true;
    settings.FlashEnabled = true;
    alerts->Notify({0});
    EXPECT_TRUE(tray->IsBlinking());
    EXPECT_FALSE(alerts->Sound()->IsOpen());
    // Leaves time for a warning that would come late, since a failure to play is not reported
    // within Notify itself.
    QTest::qWait(300);
    EXPECT_TRUE(SoundErrorBoxes().isEmpty());
}

TEST_F(AlertCenterFixture, OpeningATopicEndsTheAlert) {
    settings.FlashEnabled = true;
    settings.SoundEnabled = false;
    engine.Topics()[0].State = tsNew;
    alerts->Notify({0});
    ASSERT_TRUE(tray->IsBlinking());
    // The test tells only the engine; the alert center has to learn of the opening from there and
    // stop the tray.
    engine.OpenTopic(0);
    EXPECT_FALSE(tray->IsBlinking());
    EXPECT_EQ(engine.Topics()[0].State, tsRead);
}

// A busy page alerts at every check; a sound file that cannot play must not
// stack one warning per alert.
TEST_F(AlertCenterFixture, AnUnplayableSoundFileWarnsOnceWhateverTheAlertsThatFollow) {
    settings.SoundEnabled = true;
    settings.FlashEnabled = false;
    std::filesystem::create_directory(dir / "folder.wav");
    // Opening a FIFO for reading blocks while nobody writes to it, so this case would hang a
    // player that simply opens the path.
    ASSERT_EQ(mkfifo((dir / "fifo.wav").c_str(), 0600), 0);
    WriteFileBytes(dir / "text.wav", "This is no sound at all, only a few words of text.\n");
    WriteFileBytes(dir / "deleted.wav", "RIFF");
    std::filesystem::remove(dir / "deleted.wav");
    const QString files[] = {File("missing.wav"),         File("folder.wav"),  File("fifo.wav"),
                             QStringLiteral("/dev/zero"), File("deleted.wav"), File("text.wav")};
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        settings.SoundFileName = file;
        alerts->Notify({0});
        ASSERT_TRUE(QTest::qWaitFor([] { return !SoundErrorBoxes().isEmpty(); }, 20000))
            << "no warning";
        // Four more alerts 250 ms apart and then 750 ms of quiet give any stacked warning about
        // 1.75 seconds to appear.
        for (int alert = 0; alert < 4; ++alert) {
            alerts->Notify({0});
            QTest::qWait(250);
        }
        QTest::qWait(750);
        const QList<QMessageBox*> boxes = SoundErrorBoxes();
        // Has to stop here on an empty list, because first() below needs an element.
        ASSERT_EQ(boxes.size(), 1) << "one box at a time";
        EXPECT_EQ(boxes.first()->text(), QStringLiteral("Sound error, cannot open sound file!"));
        EXPECT_EQ(boxes.first()->windowTitle(), QStringLiteral("Warning"));
        EXPECT_TRUE(engine.Topics().size() == 1);
        // Once closed, the next alert may tell it again.
        CloseSoundErrorBoxes();
        alerts->Notify({0});
        ASSERT_TRUE(QTest::qWaitFor([] { return SoundErrorBoxes().size() == 1; }, 20000));
        CloseSoundErrorBoxes();
        // Both the box and the player are cleared, so the wait for the next file's warning cannot
        // be met by a leftover of this one.
        alerts->Sound()->Close();
    }
}

} // namespace
