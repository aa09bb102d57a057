/*
 * Tests the dialog's listen button: real playback measured by recording the audio output, files
 * that cannot be played, an empty sound box, a restart during playback and a machine without an
 * audio server. The fixture puts a path into the dialog with Choose and counts the player's
 * Finished signal as ended or failed. The button is disabled while a sound plays, so the tests
 * wait for it to be enabled again to learn that playback is over. The case without a server runs
 * as a disabled test in a child process, started by the last test with a changed environment.
 */
#include "ui/TSetupFrm.h"

#include "platform/gui/SoundFilePlayer.h"
#include "ui/BlinkControl.h"

#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/gui/MainFrmTestSupport.h"
#include "support/gui/TrayTestSupport.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

using namespace TrayTest;
using MainFrmTest::Child;

namespace {

struct SetupFrmSoundFixture : testing::Test {
    SetupFrmSoundFixture() : dialog(tray) {
        // Finished carries one flag: true adds to ended, false to failed, so their sum is the
        // number of answers the player gave.
        connect = QObject::connect(Child<SoundFilePlayer>(dialog, "MediaPlayer"),
                                   &SoundFilePlayer::Finished,
                                   [this](bool played) { (played ? ended : failed)++; });
    }
    ~SetupFrmSoundFixture() override {
        // The lambda writes to ended and failed, which are destroyed before the dialog and its
        // player. Cutting the connection first keeps a late signal from touching them.
        QObject::disconnect(connect);
        CloseSoundErrorBoxes();
    }

    QString File(const std::string& name) const {
        return QString::fromStdString((dir / name).string());
    }

    void Choose(const QString& file) {
        // Starts from the current values so that only the sound file changes. It stands in for the
        // file dialog, since the box itself is read-only.
        SetupValues values = dialog.Values();
        values.SoundFile = file;
        dialog.SetValues(values);
    }

    TempDir dir;
    NoBlink tray;
    TSetupFrm dialog;
    QMetaObject::Connection connect;
    int ended = 0;
    int failed = 0;
};

TEST_F(SetupFrmSoundFixture, ListenPlaysTheFileOnTheAudioServerWithoutWaiting) {
    const QString missing = MissingAudio();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const QString tone = File("tone.wav");
    ASSERT_TRUE(MakeTone(tone, 1.0, 0.5));
    Choose(tone);

    // Recording with an action that does nothing gives the noise floor to compare the tone with.
    const int silence = RecordPeak([] {}, 1000);
    // A negative peak would pass the upper bound below, so it is ruled out first.
    EXPECT_GE(silence, 0);
    EXPECT_LT(silence, 500) << "the null sink is quiet while nothing plays";

    bool disabledWhilePlaying = false;
    const int peak = RecordPeak(
        [&] {
            // Clicked inside the recording so that the start of the tone is not missed. The button
            // state is read at once, because it changes back when the one-second tone ends.
            Child<QPushButton>(dialog, "ListenBtn")->click();
            disabledWhilePlaying = !Child<QPushButton>(dialog, "ListenBtn")->isEnabled();
        },
        2500);
    RecordProperty("peak", peak);
    RecordProperty("silence", silence);
    EXPECT_TRUE(disabledWhilePlaying);
    // Half of the 16-bit maximum 32767 is about 16384, so 8000 leaves room for a quieter output
    // yet stays far above the 500 allowed for silence.
    EXPECT_GT(peak, 8000) << "a tone at half volume peaks near 16000";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Child<QPushButton>(dialog, "ListenBtn")->isEnabled(); }, 20000));
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(SoundErrorBoxes().isEmpty());
}

TEST_F(SetupFrmSoundFixture, UnplayableFilesShowTheWarningOncePerAttempt) {
    std::filesystem::create_directory(dir / "folder.wav");
    WriteFileBytes(dir / "text.wav", "This is no sound at all, only a few words of text.\n");
    std::string noise;
    // Gives the same bytes on every run: i = 0 yields 13, i = 1 yields 7932 % 251 = 151. The
    // largest product, 5999 * 7919, still fits in a 32-bit int.
    for (int i = 0; i < 6000; ++i)
        noise += char((i * 7919 + 13) % 251);
    WriteFileBytes(dir / "noise.wav", noise);
    // A WAVE header that promises data that never comes.
    WriteFileBytes(dir / "cut.wav",
                   std::string("RIFF\x24\x10\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0", 24));

    // missing.wav is never created. cut.wav is built above with an explicit length of 24, because
    // the zero bytes in it would end a plain C string early.
    for (const char* name : {"missing.wav", "folder.wav", "text.wav", "noise.wav", "cut.wav"}) {
        SCOPED_TRACE(name);
        Choose(File(name));
        // The second round shows that a failure leaves the dialog able to try, and to warn, again.
        for (int attempt = 0; attempt < 2; ++attempt) {
            dialog.ListenBtnClick();
            ASSERT_TRUE(QTest::qWaitFor([] { return !SoundErrorBoxes().isEmpty(); }, 20000))
                << "no warning";
            // The wait above ends at the first box; this second gives a surplus one time to appear
            // before they are counted.
            QTest::qWait(1000);
            const QList<QMessageBox*> boxes = SoundErrorBoxes();
            ASSERT_EQ(boxes.size(), 1) << "one box per attempt";
            QMessageBox* box = boxes.first();
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Warning"));
            EXPECT_EQ(box->text(), QStringLiteral("Sound error, cannot open sound file!"));
            EXPECT_EQ(box->icon(), QMessageBox::Warning);
            EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
            EXPECT_TRUE(box->isModal());
            EXPECT_TRUE(Child<QPushButton>(dialog, "ListenBtn")->isEnabled());
            box->button(QMessageBox::Ok)->click();
            QTest::qWait(100);
            EXPECT_TRUE(SoundErrorBoxes().isEmpty());
        }
    }
}

TEST_F(SetupFrmSoundFixture, EmptyBoxDoesNothing) {
    ASSERT_TRUE(Child<QLineEdit>(dialog, "SoundFile")->text().isEmpty());
    Child<QPushButton>(dialog, "ListenBtn")->click();
    EXPECT_TRUE(Child<QPushButton>(dialog, "ListenBtn")->isEnabled());
    EXPECT_FALSE(Child<SoundFilePlayer>(dialog, "MediaPlayer")->IsOpen());
    // An answer or a warning could arrive late, so the event loop runs before both are ruled out.
    QTest::qWait(500);
    EXPECT_TRUE(SoundErrorBoxes().isEmpty());
    EXPECT_EQ(ended + failed, 0);
}

TEST_F(SetupFrmSoundFixture, ListeningAgainDuringPlaybackRestartsWithOneAnswer) {
    const QString tone = File("long.wav");
    ASSERT_TRUE(MakeTone(tone, 2.5, 0.3));
    Choose(tone);
    Child<QPushButton>(dialog, "ListenBtn")->click();
    EXPECT_FALSE(Child<QPushButton>(dialog, "ListenBtn")->isEnabled());
    QTest::qWait(800);
    // The rest of the test means something only if 800 ms falls inside the 2.5-second tone, hence
    // the assertion.
    ASSERT_FALSE(Child<QPushButton>(dialog, "ListenBtn")->isEnabled()) << "still playing";
    // What a notification does while the sound plays.
    dialog.ListenBtnClick();
    EXPECT_FALSE(Child<QPushButton>(dialog, "ListenBtn")->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Child<QPushButton>(dialog, "ListenBtn")->isEnabled(); }, 30000));
    // The restarted tone ends about 3.3 s after the first click, past the 2.5 s at which the first
    // would have ended. The extra half second catches a second answer that comes late.
    QTest::qWait(500);
    EXPECT_EQ(ended, 1) << "the stopped first playing sends no answer";
    EXPECT_EQ(failed, 0);
}

// Runs in a child process whose audio server cannot be reached.
TEST_F(SetupFrmSoundFixture, DISABLED_ListenWithoutAnAudioServer) {
    const QString tone = File("tone.wav");
    ASSERT_TRUE(MakeTone(tone, 0.5, 0.5));
    Choose(tone);
    Child<QPushButton>(dialog, "ListenBtn")->click();
    // Both outcomes are accepted here, a warning or a playback that nobody hears. What counts is
    // that the button comes back.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Child<QPushButton>(dialog, "ListenBtn")->isEnabled(); }, 30000))
        << "listening hangs";
    std::printf("sound: %s\n", failed ? "warning" : "played to nowhere");
    // A box left over from the tone would satisfy the wait for the text file's warning below.
    CloseSoundErrorBoxes();

    WriteFileBytes(dir / "text.wav", "no sound\n");
    Choose(File("text.wav"));
    Child<QPushButton>(dialog, "ListenBtn")->click();
    ASSERT_TRUE(QTest::qWaitFor([] { return !SoundErrorBoxes().isEmpty(); }, 30000));
    EXPECT_TRUE(Child<QPushButton>(dialog, "ListenBtn")->isEnabled());
    // The parent looks for this line. A failed ASSERT returns before it, so it shows that the test
    // got to its end; the flush gets it out even if the process dies later.
    std::printf("child done\n");
    std::fflush(stdout);
}

TEST(SetupFrmSoundTest, WithoutAnAudioServerNothingHangsOrCrashes) {
    TempDir runtime;
    ChildProcess child;
    // Nothing is created under this path, so a connection to it fails. The empty runtime folder
    // set next hides a server socket in the user's own one.
    child.Environment().insert(QStringLiteral("PULSE_SERVER"),
                               QString::fromStdString((runtime / "no-such-server").string()));
    child.Environment().insert(QStringLiteral("XDG_RUNTIME_DIR"),
                               QString::fromStdString(runtime.Path().string()));
    // The name must match the disabled test above exactly. An ordinary run skips that test because
    // of its DISABLED_ prefix.
    ASSERT_TRUE(child.StartTest(
        QStringLiteral("SetupFrmSoundFixture.DISABLED_ListenWithoutAnAudioServer")));
    // Longer than the child's two 30-second waits together, so a hang in the child is reported by
    // the child itself first.
    const bool ended = child.WaitFinished(120000);
    const QByteArray out = child.Output();
    ASSERT_TRUE(ended) << "the child hangs\n" << out.toStdString();
    // A crash shows in the exit status, a failed check in the exit code, and a run that stopped
    // short in the absence of the last line.
    EXPECT_EQ(child.Process().exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(child.Process().exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("child done")) << out.toStdString();
}

} // namespace
