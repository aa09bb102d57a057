// The alert's sound file is heard to its end, the first time too, when the
// sound module comes with it, while the window goes on; a long file is cut
// at half a minute and stops at once when closed; a file that holds no sound
// is answered so.
#include "platform/gui/SoundFilePlayer.h"

#include "support/ChildProcess.h"
#include "support/SinkRecorder.h"
#include "support/TempDir.h"
#include "support/gui/TrayTestSupport.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs only inside the child processes of the tests below: a fresh process
// whose first sound is the file. POSTWARDEN_SOUND_PLAYS plays follow one
// another; with POSTWARDEN_SOUND_CLOSE_AFTER the first is closed that many
// milliseconds after it started.
TEST(SoundFilePlayerTest, ChildPlaysTheFile) {
    const QString file = qEnvironmentVariable("POSTWARDEN_SOUND_FILE");
    if (file.isEmpty())
        GTEST_SKIP() << "runs as the child of the tests that record the file";
    const int plays = qEnvironmentVariableIntValue("POSTWARDEN_SOUND_PLAYS");
    const int closeAfter = qEnvironmentVariableIntValue("POSTWARDEN_SOUND_CLOSE_AFTER");
    SoundFilePlayer player;
    QSignalSpy finished(&player, &SoundFilePlayer::Finished);
    // The window's own timers go on while the file plays.
    int ticks = 0;
    QTimer tick;
    tick.setInterval(20);
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    int played = 0;
    int fewestTicks = INT_MAX;
    for (int round = 0; round < plays; ++round) {
        ASSERT_TRUE(player.Open(file));
        ticks = 0;
        tick.start();
        player.Play();
        if (round == 0 && closeAfter > 0) {
            QTest::qWait(closeAfter);
            QElapsedTimer closing;
            closing.start();
            player.Close();
            std::printf("closing took %.2f ms\n", double(closing.nsecsElapsed()) / 1e6);
            QTest::qWait(300);
            EXPECT_EQ(finished.size(), 0) << "a closed file sends no answer";
        } else {
            ASSERT_TRUE(finished.wait(60000));
            played += finished.takeFirst().at(0).toBool() ? 1 : 0;
            fewestTicks = std::min(fewestTicks, ticks);
        }
        tick.stop();
        // Apart far enough for the recording to tell the plays from each other.
        QTest::qWait(300);
    }
    std::printf("played %d\n", played);
    std::printf("ticks while playing at least %d\n", fewestTicks);
}

struct Recorded {
    QByteArray output;
    std::vector<SoundSpan> spans;
    std::string heard;
};

// Plays `file` in a fresh process and records the null sink meanwhile.
Recorded RecordChild(const QString& file, int plays, int closeAfter = 0) {
    Recorded recorded;
    SinkRecorder recorder;
    EXPECT_TRUE(recorder.Start());
    recorder.Continue(300);
    const int silence = PeakOf(recorder.Samples());
    EXPECT_LT(silence, 100) << "the null sink is quiet while nothing plays";
    ChildProcess child;
    child.Environment().insert(QStringLiteral("POSTWARDEN_SOUND_FILE"), file);
    child.Environment().insert(QStringLiteral("POSTWARDEN_SOUND_PLAYS"), QString::number(plays));
    child.Environment().insert(QStringLiteral("POSTWARDEN_SOUND_CLOSE_AFTER"),
                               QString::number(closeAfter));
    EXPECT_TRUE(child.StartTest(QStringLiteral("SoundFilePlayerTest.ChildPlaysTheFile")));
    const bool ended = child.WaitFinished(240000);
    // The monitor delivers late and in large blocks.
    recorder.Continue(1000);
    recorder.Stop();
    recorded.output = child.Output();
    EXPECT_TRUE(ended && child.Succeeded()) << recorded.output.toStdString();
    recorded.spans = SoundSpans(recorder.Samples(), std::max(100, 4 * silence), 30);
    std::ostringstream heard;
    for (const SoundSpan& span : recorded.spans)
        heard << span.LengthMs << " ms at " << span.StartMs << "; ";
    recorded.heard = heard.str();
    return recorded;
}

int Number(const QByteArray& output, const QByteArray& after) {
    const qsizetype at = output.indexOf(after);
    return at < 0 ? -1 : output.mid(at + after.size()).split('\n').front().toInt();
}

// The span of sound on the null sink's monitor, above its noise floor, is at
// least 90 % of the file, the first time (which loads the sound module) and
// the tenth; meanwhile the caller's event loop goes on.
TEST(SoundFilePlayerTest, TheFilePlaysToItsEndTheFirstAndTheTenthTime) {
    const QString missing = TrayTest::MissingAudio();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    TempDir dir;
    for (double seconds : {0.4, 2.0}) {
        SCOPED_TRACE(seconds);
        const QString tone = QString::fromStdString((dir / "tone.wav").string());
        ASSERT_TRUE(TrayTest::MakeTone(tone, seconds, 0.5));
        const Recorded recorded = RecordChild(tone, 10);
        std::printf("%.2f s tone: %s\n", seconds, recorded.heard.c_str());
        EXPECT_EQ(Number(recorded.output, "played "), 10) << recorded.output.toStdString();
        // Without waiting: some 20 ticks a second went on while it played.
        EXPECT_GE(Number(recorded.output, "ticks while playing at least "), 3)
            << recorded.output.toStdString();
        ASSERT_EQ(recorded.spans.size(), 10u) << "heard: " << recorded.heard;
        EXPECT_GE(recorded.spans.front().LengthMs, 0.9 * 1000 * seconds)
            << "the first time; heard " << recorded.heard;
        EXPECT_GE(recorded.spans.back().LengthMs, 0.9 * 1000 * seconds)
            << "the tenth time; heard " << recorded.heard;
        for (const SoundSpan& span : recorded.spans) {
            EXPECT_GE(span.LengthMs, 0.9 * 1000 * seconds) << "heard: " << recorded.heard;
            EXPECT_LE(span.LengthMs, 1000 * seconds + 100) << "heard: " << recorded.heard;
        }
    }
}

// Only the first half minute of a long file is decoded and played; closing
// it (what a newer alert does) silences it at once.
TEST(SoundFilePlayerTest, ALongFileStopsWhenClosedAndPlaysHalfAMinuteAtMost) {
    const QString missing = TrayTest::MissingAudio();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    TempDir dir;
    const QString tone = QString::fromStdString((dir / "long.flac").string());
    ASSERT_TRUE(TrayTest::MakeTone(tone, 45, 0.5));
    const Recorded recorded = RecordChild(tone, 2, 1000);
    std::printf("45 s tone, closed after 1 s, then whole: %s\n", recorded.heard.c_str());
    const qsizetype closing = recorded.output.indexOf("closing took");
    if (closing >= 0)
        std::printf("%s\n", recorded.output.mid(closing).split('\n').front().constData());
    EXPECT_EQ(Number(recorded.output, "played "), 1) << recorded.output.toStdString();
    ASSERT_EQ(recorded.spans.size(), 2u) << "heard: " << recorded.heard;
    EXPECT_GT(recorded.spans[0].LengthMs, 300) << "heard: " << recorded.heard;
    EXPECT_LT(recorded.spans[0].LengthMs, 1300) << "heard: " << recorded.heard;
    EXPECT_GE(recorded.spans[1].LengthMs, 0.97 * 30000) << "heard: " << recorded.heard;
    EXPECT_LE(recorded.spans[1].LengthMs, 30000 + 200) << "heard: " << recorded.heard;
}

// A file that is no sound is answered with false, once, and soon; what names
// no readable file is refused at once. A sound of no length has played.
TEST(SoundFilePlayerTest, WhatIsNoSoundIsAnsweredOnce) {
    TempDir dir;
    std::filesystem::create_directory(dir / "folder.wav");
    WriteFileBytes(dir / "text.wav", "This is no sound at all, only a few words of text.\n");
    std::string noise;
    for (int i = 0; i < 6000; ++i)
        noise += char((i * 7919 + 13) % 251);
    WriteFileBytes(dir / "noise.mp3", noise);
    // A WAVE header that promises data that never comes.
    WriteFileBytes(dir / "cut.wav",
                   std::string("RIFF\x24\x10\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0", 24));
    // A whole WAVE file holding no samples.
    WriteFileBytes(dir / "empty.wav", std::string("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0"
                                                  "\x22\x56\0\0\x44\xac\0\0\x02\0\x10\0"
                                                  "data\0\0\0\0",
                                                  44));
    const struct {
        const char* name;
        bool opens;
        bool played;
    } cases[] = {
        {"missing.wav", false, false}, {"folder.wav", false, false}, {"text.wav", true, false},
        {"noise.mp3", true, false},    {"cut.wav", true, false},     {"empty.wav", true, true},
    };
    SoundFilePlayer player;
    QSignalSpy finished(&player, &SoundFilePlayer::Finished);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = QString::fromStdString((dir / c.name).string());
        ASSERT_EQ(player.Open(file), c.opens);
        player.Play();
        if (c.opens) {
            ASSERT_TRUE(finished.wait(WaitMs));
            EXPECT_EQ(finished.takeFirst().at(0).toBool(), c.played);
        }
        QTest::qWait(300);
        EXPECT_TRUE(finished.isEmpty()) << "one answer";
        finished.clear();
    }
}

} // namespace
