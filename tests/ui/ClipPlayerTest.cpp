#include "platform/gui/ClipPlayer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void RunEventsFor(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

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

int Peak(const QByteArray& raw) {
    int peak = 0;
    for (int i = 0; i + 1 < raw.size(); i += 2) {
        int16_t sample;
        std::memcpy(&sample, raw.constData() + i, 2);
        peak = std::max(peak, std::abs(int(sample)));
    }
    return peak;
}

// Peak of what the session's null sink received after `play` ran: records
// until the peak passes `enough` or `limitMs` passed (a loaded machine can
// be slow to open the stream).
int RecordPeak(const std::function<void()>& play, int enough, int limitMs) {
    QProcess recorder;
    recorder.start(QStringLiteral("parec"),
                   {QStringLiteral("-d"), QStringLiteral("nullsink.monitor"),
                    QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                    QStringLiteral("--rate=22050"), QStringLiteral("--channels=1"),
                    QStringLiteral("--latency-msec=20")});
    if (!recorder.waitForStarted(10000))
        return -1;
    // The recording runs once the first bytes come.
    QByteArray raw;
    QDeadlineTimer ready(10000);
    while (raw.isEmpty() && !ready.hasExpired()) {
        recorder.waitForReadyRead(100);
        raw += recorder.readAllStandardOutput();
    }
    play();
    QDeadlineTimer deadline(limitMs);
    while (Peak(raw) <= enough && !deadline.hasExpired()) {
        RunEventsFor(50);
        raw += recorder.readAllStandardOutput();
    }
    recorder.terminate();
    recorder.waitForFinished(10000);
    raw += recorder.readAllStandardOutput();
    return Peak(raw);
}

TEST(ClipPlayerTest, PlaysTheClipOnTheAudioServer) {
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER") ||
        QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty())
        GTEST_SKIP() << "needs the private desktop session's audio server";
    ASSERT_TRUE(ClipPlayer::AudioAvailable());
    ClipPlayer player;
    int silence = RecordPeak([] {}, 100, 800);
    int peak = RecordPeak([&] { player.Play(ClipPlayer::seMenuClick); }, 3000, 20000);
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
            RunEventsFor(50);
        }
    EXPECT_EQ(player.Started() + player.Skipped(), 9);
    std::printf("started %d skipped %d\n", player.Started(), player.Skipped());
}

// With no audio server at all the clips must neither block nor complain: the
// window's handlers call Play on the UI thread.
TEST(ClipPlayerTest, WithoutAudioServerNothingWaits) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("POSTWARDEN_CLIP_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent/pulse/native"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ClipPlayerTest.ChildWithoutAudioServer")});
    ASSERT_TRUE(child.waitForStarted(30000));
    // Generous: the point is that it ends at all.
    bool finished = child.waitForFinished(120000);
    QByteArray output = child.readAll();
    if (!finished)
        child.kill();
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("skipped 9")) << output.toStdString();
}

} // namespace
