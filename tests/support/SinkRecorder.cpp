/*
 * Captures raw audio from a parec process and finds the sounds in it. Start, Continue, Samples and
 * Stop take in new data through Collect, which moves parec's output into one growing vector;
 * SoundSpans and PeakOf then work on samples alone.
 */
#include "support/SinkRecorder.h"

#include <QDeadlineTimer>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <cstring>

SinkRecorder::~SinkRecorder() {
    Stop();
}

bool SinkRecorder::Start() {
    parec.start(QStringLiteral("parec"),
                {QStringLiteral("-d"), QStringLiteral("nullsink.monitor"), QStringLiteral("--raw"),
                 QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(Rate),
                 QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
    if (!parec.waitForStarted(10000))
        return false;
    // A loaded machine can be slow to open the stream: the recording runs
    // once the first bytes came.
    QDeadlineTimer ready(20000);
    while (samples.empty() && parec.state() == QProcess::Running && !ready.hasExpired()) {
        parec.waitForReadyRead(100);
        Collect();
    }
    return !samples.empty();
}

void SinkRecorder::Continue(int ms) {
    QDeadlineTimer until(ms);
    while (!until.hasExpired()) {
        QTest::qWait(20);
        Collect();
    }
}

void SinkRecorder::Stop() {
    if (parec.state() == QProcess::NotRunning)
        return;
    Collect();
    parec.terminate();
    if (!parec.waitForFinished(10000)) {
        parec.kill();
        parec.waitForFinished(10000);
    }
    // Takes in what parec wrote between the first collection and its end.
    Collect();
}

const std::vector<int16_t>& SinkRecorder::Samples() {
    Collect();
    return samples;
}

void SinkRecorder::Collect() {
    pending += parec.readAllStandardOutput();
    // A read can end in the middle of a 16-bit sample: of 5 pending bytes, 4 become two samples
    // and the last one stays for the next call.
    const qsizetype whole = pending.size() / 2;
    const std::size_t before = samples.size();
    samples.resize(before + std::size_t(whole));
    std::memcpy(samples.data() + before, pending.constData(), std::size_t(whole) * 2);
    pending.remove(0, whole * 2);
}

std::vector<SoundSpan> SoundSpans(const std::vector<int16_t>& samples, int floor, double gapMs) {
    const double msPerSample = 1000.0 / SinkRecorder::Rate;
    // At 44100 samples a second, a gap of 100 ms is about 4410 samples.
    const auto gap = std::size_t(gapMs / msPerSample);
    std::vector<SoundSpan> spans;
    std::size_t first = 0;
    std::size_t last = 0;
    bool inSpan = false;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(int(samples[i])) <= floor)
            continue;
        // Compares positions of loud samples: with a gap of 3, loud samples at 10 and 14 have
        // three quiet ones between them and are split, while 10 and 13 stay in one span.
        if (inSpan && i - last > gap) {
            spans.push_back({first * msPerSample, (last + 1 - first) * msPerSample});
            inSpan = false;
        }
        if (!inSpan)
            first = i;
        inSpan = true;
        last = i;
    }
    // A sound still open when the recording ends is closed at its last loud sample.
    if (inSpan)
        spans.push_back({first * msPerSample, (last + 1 - first) * msPerSample});
    return spans;
}

int PeakOf(const std::vector<int16_t>& samples) {
    int peak = 0;
    for (int16_t sample : samples)
        peak = std::max(peak, std::abs(int(sample)));
    return peak;
}
