#include "platform/gui/ClipPlayer.h"

#include "support/ChildProcess.h"
#include "support/IdleAudioServer.h"
#include "support/SinkRecorder.h"
#include "support/gui/TrayTestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <sstream>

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
        ASSERT_GE(wav.size(), 44);
        ASSERT_EQ(wav.left(4), "RIFF");
        ASSERT_EQ(wav.mid(8, 4), "WAVE");
        auto u16 = [&](int at) { return uint16_t(uint8_t(wav[at]) | uint8_t(wav[at + 1]) << 8); };
        auto u32 = [&](int at) { return uint32_t(u16(at) | uint32_t(u16(at + 2)) << 16); };
        EXPECT_EQ(u16(20), 1);      // PCM
        EXPECT_EQ(u16(22), 1);      // mono
        EXPECT_EQ(u32(24), 22050u); // samples per second
        EXPECT_EQ(u16(34), 16);     // bits per sample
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
    int silence = RecordPeak([] {}, 800, 100);
    int peak = RecordPeak([&] { player.Play(ClipPlayer::seMenuClick); }, 20000, 3000);
    EXPECT_LT(silence, 100);
    EXPECT_GT(peak, 3000);
    EXPECT_EQ(player.Started(), 1);
    EXPECT_EQ(player.Skipped(), 0);
}

// Runs only inside the child processes of the test below: a fresh process
// whose first sound is the clip, so the sound module loads with it.
TEST(ClipPlayerTest, ChildPlaysOneClipTenTimes) {
    const QByteArray which = qgetenv("POSTWARDEN_CLIP_PLAYS");
    if (which.isEmpty())
        GTEST_SKIP() << "runs as the child of EveryClipPlaysWholeTheFirstAndTheTenthTime";
    const auto event = ClipPlayer::SoundEvent(which.toInt());
    ClipPlayer player;
    qint64 shortest = std::numeric_limits<qint64>::max();
    for (int round = 0; round < 10; ++round) {
        QElapsedTimer played;
        played.start();
        player.Play(event);
        shortest = std::min(shortest, played.nsecsElapsed());
        // Apart far enough for the recording to tell the plays from each other.
        QTest::qWait(300);
    }
    std::printf("started %d skipped %d\n", player.Started(), player.Skipped());
    std::printf("waited at least %.2f ms\n", double(shortest) / 1e6);
}

// Every clip is heard whole, also the very first sound of the program (which
// loads the sound module) and again the tenth time: the span of sound on the
// null sink's monitor, above its noise floor, is at least 90 % of the clip.
TEST(ClipPlayerTest, EveryClipPlaysWholeTheFirstAndTheTenthTime) {
    const QString missing = TrayTest::MissingAudio();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const struct {
        ClipPlayer::SoundEvent event;
        double ms;
    } clips[] = {{ClipPlayer::seMoveIntoBtn, 3.99},
                 {ClipPlayer::seMenu, 97.0},
                 {ClipPlayer::seMenuClick, 335.0}};
    for (const auto& clip : clips) {
        SCOPED_TRACE(ClipPlayer::ClipPath(clip.event).toStdString());
        SinkRecorder recorder;
        ASSERT_TRUE(recorder.Start());
        recorder.Continue(300);
        const int silence = PeakOf(recorder.Samples());
        ChildProcess child;
        child.Environment().insert(QStringLiteral("POSTWARDEN_CLIP_PLAYS"),
                                   QString::number(int(clip.event)));
        ASSERT_TRUE(child.StartTest(QStringLiteral("ClipPlayerTest.ChildPlaysOneClipTenTimes")));
        const bool finished = child.WaitFinished(120000);
        // The monitor delivers late and in large blocks.
        recorder.Continue(1000);
        recorder.Stop();
        const QByteArray output = child.Output();
        ASSERT_TRUE(finished) << output.toStdString();
        ASSERT_TRUE(output.contains("started 10 skipped 0")) << output.toStdString();
        // The caller waited while the clip played, every time.
        const qsizetype waited = output.indexOf("waited at least ");
        ASSERT_GE(waited, 0) << output.toStdString();
        EXPECT_GE(output.mid(waited + 16).split(' ').front().toDouble(), clip.ms)
            << output.toStdString();

        const int floor = std::max(100, 4 * silence);
        const std::vector<SoundSpan> spans = SoundSpans(recorder.Samples(), floor, 30);
        std::ostringstream heard;
        for (const SoundSpan& span : spans)
            heard << span.LengthMs << " ms at " << span.StartMs << "; ";
        std::printf("%s: %s\n", qPrintable(ClipPlayer::ClipPath(clip.event)), heard.str().c_str());
        EXPECT_LT(silence, 100) << "the null sink is quiet while nothing plays";
        EXPECT_EQ(spans.size(), 10u) << "heard: " << heard.str();
        if (spans.empty())
            continue;
        EXPECT_GE(spans.front().LengthMs, 0.9 * clip.ms) << "the first time; heard " << heard.str();
        EXPECT_GE(spans.back().LengthMs, 0.9 * clip.ms) << "the tenth time; heard " << heard.str();
        for (const SoundSpan& span : spans)
            EXPECT_GE(span.LengthMs, 0.9 * clip.ms) << "heard: " << heard.str();
    }
}

// Runs only inside the child process of the test below: plays every clip
// three times on the idle sink and says how long each Play held the caller.
TEST(ClipPlayerTest, ChildPlaysOnAnIdleSink) {
    if (qEnvironmentVariableIsEmpty("POSTWARDEN_CLIP_IDLE"))
        GTEST_SKIP() << "runs as the child of OnAnIdleSinkTheCallerWaitsNoLongerThanTheClip";
    ClipPlayer player;
    // The module loads with the first sound; that is not the clip's wait.
    ASSERT_TRUE(ClipPlayer::AudioAvailable());
    int leftPlayingOn = 0;
    for (auto event : {ClipPlayer::seMoveIntoBtn, ClipPlayer::seMenu, ClipPlayer::seMenuClick}) {
        double longest = 0;
        for (int round = 0; round < 3; ++round) {
            QElapsedTimer waited;
            waited.start();
            player.Play(event);
            longest = std::max(longest, double(waited.nsecsElapsed()) / 1e6);
            leftPlayingOn += player.PlayingOn() > 0 ? 1 : 0;
            QTest::qWait(200);
        }
        std::printf("clip %d waited at most %.1f ms\n", int(event), longest);
    }
    std::printf("left playing on %d\n", leftPlayingOn);
    // Those that played on end by themselves.
    const bool ended = QTest::qWaitFor([&] { return player.PlayingOn() == 0; }, 20000);
    std::printf("ended %d started %d skipped %d dropped %d\n", ended ? 1 : 0, player.Started(),
                player.Skipped(), player.Dropped());
    // A player that goes stops what still plays on instead of waiting for it.
    QElapsedTimer gone;
    {
        ClipPlayer leaving;
        leaving.Play(ClipPlayer::seMenuClick);
        std::printf("still playing on %d\n", leaving.PlayingOn());
        gone.start();
    }
    std::printf("gone in %.1f ms\n", double(gone.nsecsElapsed()) / 1e6);
}

// A sink nobody reads (the "Dummy Output" of a machine without a sound card)
// idles far ahead of what it played, and the server starts a new sound up to
// two seconds late. The caller (the UI thread) must not wait for that: it
// waits at most the clip's length and a margin, and the clip plays on.
TEST(ClipPlayerTest, OnAnIdleSinkTheCallerWaitsNoLongerThanTheClip) {
    IdleAudioServer server;
    if (!server.Start())
        GTEST_SKIP() << server.Error().toStdString();
    ChildProcess child;
    child.Environment().insert(QStringLiteral("POSTWARDEN_CLIP_IDLE"), QStringLiteral("1"));
    child.Environment().insert(QStringLiteral("PULSE_SERVER"), server.Address());
    child.Environment().insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    ASSERT_TRUE(child.StartTest(QStringLiteral("ClipPlayerTest.ChildPlaysOnAnIdleSink")));
    const bool finished = child.WaitFinished(120000);
    const QByteArray output = child.Output();
    ASSERT_TRUE(finished) << output.toStdString();
    std::printf("%s", output.constData());
    EXPECT_TRUE(output.contains("ended 1 started 9 skipped 0")) << output.toStdString();
    // Without the bound a clip held the caller until the server was done
    // with it: 0.4 to 3 s. The cap is generous; the point is that the wait
    // ends with the clip, not with the server.
    const double lengths[] = {3.99, 97.0, 335.0};
    for (int event = 0; event < 3; ++event) {
        const QByteArray tag = QByteArray("clip ") + QByteArray::number(event) + " waited at most ";
        const qsizetype at = output.indexOf(tag);
        ASSERT_GE(at, 0) << output.toStdString();
        const double waited = output.mid(at + tag.size()).split(' ').front().toDouble();
        EXPECT_LT(waited, lengths[event] + ClipPlayer::WaitMarginMs + 300) << output.toStdString();
    }
    const qsizetype gone = output.indexOf("gone in ");
    ASSERT_GE(gone, 0) << output.toStdString();
    EXPECT_LT(output.mid(gone + 8).split(' ').front().toDouble(), 1000) << output.toStdString();
    // Otherwise this sink was not late and the test showed nothing.
    EXPECT_FALSE(output.contains("left playing on 0")) << output.toStdString();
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
    EXPECT_TRUE(output.contains("skipped 9")) << output.toStdString();
}

} // namespace
