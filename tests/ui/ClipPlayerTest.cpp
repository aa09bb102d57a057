/*
 * Tests the interface clips at three levels: the WAV bytes in the resources, playback as recorded
 * from the audio server, and behaviour when there is no server. The last level takes two tests:
 * WithoutAudioServerNothingWaits starts ChildWithoutAudioServer in a separate process with a
 * changed environment, and the child plays the clips and prints its counts for the parent to read.
 * In a normal run the child test skips itself, because POSTWARDEN_CLIP_CHILD is not set.
 */
#include "platform/gui/ClipPlayer.h"

#include "TrayTestSupport.h"
#include "support/ChildProcess.h"

#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using TrayTest::RecordPeak;

TEST(ClipPlayerTest, ClipsAreShortMonoWavesInTheResources) {
    const struct {
        ClipPlayer::SoundEvent event;
        double seconds;
    } clips[] = {{ClipPlayer::seMoveIntoBtn, 0.004},
                 {ClipPlayer::seMenu, 0.097},
                 {ClipPlayer::seMenuClick, 0.335}};
    for (const auto& clip : clips) {
        QFile file(ClipPlayer::ClipPath(clip.event));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        QByteArray wav = file.readAll();
        // The fixed offsets below need the plain 44-byte header, with the data chunk right after
        // the format chunk.
        ASSERT_GE(wav.size(), 44);
        ASSERT_EQ(wav.left(4), "RIFF");
        ASSERT_EQ(wav.mid(8, 4), "WAVE");
        // WAV numbers are little-endian: bytes 0x22 0x56 give 0x5622, or 22050. The cast to
        // uint8_t keeps a signed char from spoiling the upper bits.
        auto u16 = [&](int at) { return uint16_t(uint8_t(wav[at]) | uint8_t(wav[at + 1]) << 8); };
        auto u32 = [&](int at) { return uint32_t(u16(at) | uint32_t(u16(at + 2)) << 16); };
        EXPECT_EQ(u16(20), 1);      // PCM
        EXPECT_EQ(u16(22), 1);      // mono
        EXPECT_EQ(u32(24), 22050u); // samples per second
        EXPECT_EQ(u16(34), 16);     // bits per sample
        // One second of 16-bit mono takes 44100 bytes, so 0.097 s is about 4278.
        double seconds = double(u32(40)) / (22050 * 2);
        EXPECT_NEAR(seconds, clip.seconds, 0.002) << file.fileName().toStdString();
    }
}

TEST(ClipPlayerTest, PlaysTheClipOnTheAudioServer) {
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER") ||
        QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty())
        GTEST_SKIP() << "needs the private desktop session's audio server";
    ASSERT_TRUE(ClipPlayer::AudioAvailable());
    ClipPlayer player;
    // The baseline is recorded before anything plays, so the later peak must come from the clip.
    int silence = RecordPeak([] {}, 800, 100);
    int peak = RecordPeak([&] { player.Play(ClipPlayer::seMenuClick); }, 20000, 3000);
    EXPECT_LT(silence, 100);
    EXPECT_GT(peak, 3000);
    EXPECT_EQ(player.Started(), 1);
    EXPECT_EQ(player.Skipped(), 0);
}

// Runs only inside the child process of the test below.
TEST(ClipPlayerTest, ChildWithoutAudioServer) {
    if (qEnvironmentVariableIsEmpty("POSTWARDEN_CLIP_CHILD"))
        GTEST_SKIP() << "runs as the child of WithoutAudioServerNothingWaits";
    ClipPlayer player;
    for (int round = 0; round < 3; ++round)
        for (auto event :
             {ClipPlayer::seMoveIntoBtn, ClipPlayer::seMenu, ClipPlayer::seMenuClick}) {
            player.Play(event);
            QTest::qWait(50);
        }
    // Three rounds of three clips: each Play has to count as either started or skipped.
    EXPECT_EQ(player.Started() + player.Skipped(), 9);
    std::printf("started %d skipped %d\n", player.Started(), player.Skipped());
}

// With no audio server at all the clips must neither block nor complain: the
// window's handlers call Play on the UI thread.
TEST(ClipPlayerTest, WithoutAudioServerNothingWaits) {
    ChildProcess child;
    child.Environment().insert(QStringLiteral("POSTWARDEN_CLIP_CHILD"), QStringLiteral("1"));
    child.Environment().insert(QStringLiteral("PULSE_SERVER"),
                               QStringLiteral("unix:/nonexistent/pulse/native"));
    child.Environment().insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    ASSERT_TRUE(child.StartTest(QStringLiteral("ClipPlayerTest.ChildWithoutAudioServer")));
    // Generous: the point is that it ends at all.
    bool finished = child.WaitFinished(120000);
    const QByteArray output = child.Output();
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(child.Process().exitCode(), 0) << output.toStdString();
    // Stricter than the child's own check: without a server all nine must be skipped.
    EXPECT_TRUE(output.contains("skipped 9")) << output.toStdString();
}

} // namespace
