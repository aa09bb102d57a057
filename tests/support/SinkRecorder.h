#pragma once

#include <QByteArray>
#include <QProcess>

#include <cstdint>
#include <vector>

// Records what the private desktop session's audio server plays: the null
// sink's monitor, through parec, as 16-bit mono samples at the sink's own
// rate. The monitor hands over large blocks and late, so a recording is
// judged from its samples once it has gone on well past the sound.
class SinkRecorder {
public:
    static constexpr int Rate = 44100;

    SinkRecorder() = default;
    ~SinkRecorder();
    SinkRecorder(const SinkRecorder&) = delete;
    SinkRecorder& operator=(const SinkRecorder&) = delete;

    // Starts parec and waits until the first samples come; false when it
    // could not (no parec, no audio server).
    bool Start();
    // Handles events for `ms` while the recording goes on.
    void Continue(int ms);
    // Ends the recording; the samples stay.
    void Stop();

    const std::vector<int16_t>& Samples();

private:
    void Collect();

    QProcess parec;
    QByteArray pending;
    std::vector<int16_t> samples;
};

// One stretch of sound in a recording: where it starts and how long it lasts,
// in milliseconds from the recording's start.
struct SoundSpan {
    double StartMs = 0;
    double LengthMs = 0;
};

// The stretches of `samples` louder than `floor`, split where at least
// `gapMs` of quieter samples lie between them.
std::vector<SoundSpan> SoundSpans(const std::vector<int16_t>& samples, int floor, double gapMs);
// The loudest sample of `samples` (0..32768).
int PeakOf(const std::vector<int16_t>& samples);
