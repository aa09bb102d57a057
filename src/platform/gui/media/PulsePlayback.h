#pragma once

#include "platform/gui/SoundBackend.h"

#include <atomic>
#include <chrono>
#include <cstdint>

struct pa_context;
struct pa_io_event;
struct pa_mainloop;
struct pa_operation;
struct pa_sink_info;
struct pa_stream;

// One sound played on the PulseAudio server (PipeWire serves the same
// protocol) to its very end: one connection with one playback stream,
// driven by a main loop of its own on the calling thread, so that waiting
// needs neither a second thread nor Qt's event loop.
//
// A stream that goes is taken out of whatever the server had mixed ahead and
// not yet played, so a player that stops its stream as soon as it has handed
// over the last bytes loses the end of its sound. Here the stream is drained
// and then kept for the sink's own latency before it goes.
class PulsePlayback {
public:
    using Clock = std::chrono::steady_clock;

    // `role` is the desktop's media role for the stream ("event" for the
    // sounds of a user interface). `targetLatency` is what the server keeps
    // queued of the stream: short keeps the wait after the sound short, long
    // rides out a busy machine.
    PulsePlayback(const char* role, std::chrono::microseconds targetLatency);
    ~PulsePlayback();
    PulsePlayback(const PulsePlayback&) = delete;
    PulsePlayback& operator=(const PulsePlayback&) = delete;

    enum class Result {
        Played,   // the server played the last sample
        NoServer, // no audio server could be reached
        Failed,   // it refused the sound, did not answer in time, or Cancel came
    };

    // Plays `clip` on the default output and returns once the server has
    // played its last sample; once per object. It gives up after the clip's
    // length and two seconds more, so that a hung server cannot hold the
    // caller.
    Result Play(const PcmClip& clip);
    // Safe from any thread, also before or after Play: Play gives up soon
    // and the sound stops at once.
    void Cancel();

private:
    enum class Outcome { Done, TimedOut, Failed };

    bool Connect();
    bool OpenStream(const PcmClip& clip);
    bool PlayToEnd(const QByteArray& samples);
    bool Write(const char* data, size_t size);
    bool Await(pa_operation* operation);
    template <typename Done> Outcome Run(Done done, Clock::time_point until);
    static void Answered(pa_stream*, int success, void* self);
    static void SinkInfo(pa_context*, const pa_sink_info* info, int last, void* self);

    const char* role;
    std::chrono::microseconds targetLatency;
    Clock::time_point deadline;
    pa_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    // Cancel writes to it; the loop watches it, so a cancel wakes the loop
    // whatever it was doing.
    int cancelFd = -1;
    pa_io_event* cancelWatch = nullptr;
    std::atomic<bool> cancelled{false};
    // What may still be written beyond what the server asked for: the first
    // part of the sound goes over at once.
    size_t burst = 0;
    // The sink's configured latency, in microseconds.
    uint64_t sinkLatency = 0;
    bool answered = false;
    bool succeeded = false;
};
