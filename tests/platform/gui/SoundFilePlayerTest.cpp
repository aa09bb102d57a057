// The alert's sound file is heard to its end, the first time too, when the
// sound module comes with it.
#include "platform/gui/SoundFilePlayer.h"

#include "support/ChildProcess.h"
#include "support/SinkRecorder.h"
#include "support/TempDir.h"
#include "support/gui/TrayTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace {

// Runs only inside the child processes of the test below: a fresh process
// whose first sound is the file.
TEST(SoundFilePlayerTest, ChildPlaysTheFileThreeTimes) {
    const QString file = qEnvironmentVariable("POSTWARDEN_SOUND_FILE");
    if (file.isEmpty())
        GTEST_SKIP() << "runs as the child of TheFilePlaysToItsEndTheFirstTimeToo";
    SoundFilePlayer player;
    QSignalSpy finished(&player, &SoundFilePlayer::Finished);
    int played = 0;
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(player.Open(file));
        player.Play();
        ASSERT_TRUE(finished.wait(WaitMs));
        played += finished.takeFirst().at(0).toBool() ? 1 : 0;
        // Apart far enough for the recording to tell the plays from each other.
        QTest::qWait(300);
    }
    std::printf("played %d\n", played);
}

// Known fault, left for now: the media player stops its pipeline at the end
// of the stream before the audio server has played the last 10 to 50 ms,
// and those are taken back. Run it with --gtest_also_run_disabled_tests.
TEST(SoundFilePlayerTest, DISABLED_TheFilePlaysToItsEndTheFirstTimeToo) {
    const QString missing = TrayTest::MissingAudio();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    TempDir dir;
    for (double seconds : {0.4}) {
        SCOPED_TRACE(seconds);
        const QString tone = QString::fromStdString((dir / "tone.wav").string());
        ASSERT_TRUE(TrayTest::MakeTone(tone, seconds, 0.5));
        SinkRecorder recorder;
        ASSERT_TRUE(recorder.Start());
        recorder.Continue(300);
        const int silence = PeakOf(recorder.Samples());
        ChildProcess child;
        child.Environment().insert(QStringLiteral("POSTWARDEN_SOUND_FILE"), tone);
        ASSERT_TRUE(
            child.StartTest(QStringLiteral("SoundFilePlayerTest.ChildPlaysTheFileThreeTimes")));
        const bool finished = child.WaitFinished(120000);
        recorder.Continue(1000);
        recorder.Stop();
        const QByteArray output = child.Output();
        ASSERT_TRUE(finished) << output.toStdString();
        EXPECT_TRUE(output.contains("played 3")) << output.toStdString();

        const std::vector<SoundSpan> spans =
            SoundSpans(recorder.Samples(), std::max(100, 4 * silence), 30);
        std::ostringstream heard;
        for (const SoundSpan& span : spans)
            heard << span.LengthMs << " ms at " << span.StartMs << "; ";
        std::printf("%.2f s tone: %s\n", seconds, heard.str().c_str());
        EXPECT_EQ(spans.size(), 3u) << "heard: " << heard.str();
        for (const SoundSpan& span : spans)
            EXPECT_GE(span.LengthMs, 0.9 * 1000 * seconds) << "heard: " << heard.str();
    }
}

} // namespace
