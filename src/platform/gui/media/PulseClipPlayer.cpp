#include "platform/gui/media/PulseClipPlayer.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The stream's target latency; the sink keeps its own below it while the
// stream plays.
constexpr pa_usec_t TargetLatency = 40000;

// One connection to the server with one playback stream, driven by a main
// loop of its own on the calling thread, so that waiting needs neither a
// second thread nor Qt's event loop. Everything goes when it goes.
class ClipConnection {
public:
    explicit ClipConnection(Clock::time_point deadline) : deadline(deadline) {}
    ~ClipConnection() {
        if (stream) {
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop)
            pa_mainloop_free(loop);
    }
    ClipConnection(const ClipConnection&) = delete;
    ClipConnection& operator=(const ClipConnection&) = delete;

    bool Connect() {
        loop = pa_mainloop_new();
        if (!loop)
            return false;
        context = pa_context_new(pa_mainloop_get_api(loop), "Postwarden");
        // The server named by the environment or the user's own; never one
        // started for us.
        if (!context || pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        return RunUntil([this] {
                   return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) ||
                          pa_context_get_state(context) == PA_CONTEXT_READY;
               }) &&
               pa_context_get_state(context) == PA_CONTEXT_READY;
    }

    bool OpenStream(const PcmClip& clip) {
        pa_sample_spec spec{};
        spec.format = PA_SAMPLE_S16LE;
        spec.rate = uint32_t(clip.SampleRate);
        spec.channels = uint8_t(clip.Channels);
        pa_proplist* properties = pa_proplist_new();
        // The desktop's name for short sounds of a user interface.
        pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "event");
        stream = pa_stream_new_with_proplist(context, "clip", &spec, nullptr, properties);
        pa_proplist_free(properties);
        if (!stream)
            return false;
        // A small target latency keeps the sink's own buffer short while
        // the clip plays, so that the wait after it is short too.
        pa_buffer_attr buffer{};
        buffer.maxlength = uint32_t(-1);
        buffer.tlength = uint32_t(pa_usec_to_bytes(TargetLatency, &spec));
        buffer.prebuf = uint32_t(-1);
        buffer.minreq = uint32_t(-1);
        buffer.fragsize = uint32_t(-1);
        if (pa_stream_connect_playback(stream, nullptr, &buffer, PA_STREAM_ADJUST_LATENCY, nullptr,
                                       nullptr) < 0)
            return false;
        return RunUntil([this] {
                   return !PA_STREAM_IS_GOOD(pa_stream_get_state(stream)) ||
                          pa_stream_get_state(stream) == PA_STREAM_READY;
               }) &&
               pa_stream_get_state(stream) == PA_STREAM_READY;
    }

    bool PlayToEnd(const QByteArray& samples) {
        // A sink that has mixed ahead goes back to what it plays now when a
        // stream comes and mixes again, but what it has handed on meanwhile
        // (to a recording of it, say) stays as it was. The clip therefore
        // starts after as much silence as the sink holds ahead.
        if (!Await(pa_stream_update_timing_info(stream, &ClipConnection::Answered, this)))
            return false;
        const pa_timing_info* timing = pa_stream_get_timing_info(stream);
        const pa_usec_t ahead =
            timing ? std::min<pa_usec_t>(timing->sink_usec + 2000, TargetLatency) : TargetLatency;
        const pa_sample_spec* spec = pa_stream_get_sample_spec(stream);
        QByteArray clip(qsizetype(pa_usec_to_bytes(ahead, spec)), '\0');
        clip += samples;
        // The whole clip at once: the server queues what is more than the
        // stream's target length.
        if (pa_stream_write(stream, clip.constData(), size_t(clip.size()), nullptr, 0,
                            PA_SEEK_RELATIVE) < 0)
            return false;
        // A drain also starts a clip shorter than the stream's start
        // threshold, and is answered once the last sample went to the sink.
        if (!Await(pa_stream_drain(stream, &ClipConnection::Answered, this)))
            return false;
        // The sink still holds that much of it. A stream that goes is taken
        // out of what the sink mixed ahead, so the stream stays until then.
        if (!Await(pa_stream_update_timing_info(stream, &ClipConnection::Answered, this)))
            return false;
        timing = pa_stream_get_timing_info(stream);
        if (timing) {
            const auto sinkLatency = std::chrono::microseconds(
                std::min<pa_usec_t>(timing->sink_usec, pa_usec_t(500000)));
            std::this_thread::sleep_for(
                std::min<Clock::duration>(sinkLatency, deadline - Clock::now()));
        }
        return true;
    }

private:
    static void Answered(pa_stream*, int success, void* self) {
        auto* connection = static_cast<ClipConnection*>(self);
        connection->answered = true;
        connection->succeeded = success != 0;
    }

    // Runs the operation's answer in; false when it failed or the deadline
    // passed first.
    bool Await(pa_operation* operation) {
        if (!operation)
            return false;
        answered = false;
        succeeded = false;
        const bool done = RunUntil([this] { return answered; });
        if (!done)
            pa_operation_cancel(operation);
        pa_operation_unref(operation);
        return done && succeeded;
    }

    // Runs the main loop until `done` says so; false when the deadline
    // passed or the loop failed first.
    template <typename Done> bool RunUntil(Done done) {
        while (!done()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            if (pa_mainloop_prepare(loop, int(std::min<long long>(left.count(), INT_MAX))) < 0 ||
                pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
                return false;
        }
        return true;
    }

    Clock::time_point deadline;
    pa_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    bool answered = false;
    bool succeeded = false;
};

} // namespace

bool PulseClipPlayer::Play(const PcmClip& clip) {
    if (clip.FrameCount() == 0)
        return false;
    const auto length = std::chrono::microseconds(int64_t(clip.Milliseconds() * 1000));
    ClipConnection connection(Clock::now() + length + std::chrono::seconds(2));
    return connection.Connect() && connection.OpenStream(clip) &&
           connection.PlayToEnd(clip.Samples);
}
