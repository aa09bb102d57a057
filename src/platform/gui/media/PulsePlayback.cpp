#include "platform/gui/media/PulsePlayback.h"

#include <pulse/pulseaudio.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

// Written at once, beyond what the server asks for: every clip of the
// windows whole, and the first seconds of a longer sound.
constexpr size_t Burst = size_t(1) << 20;

// Longer than this the sink never holds a sound after the stream drained.
constexpr pa_usec_t LongestLinger = 500000;

void Drained(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void*) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(fd, &count, sizeof count);
}

} // namespace

PulsePlayback::PulsePlayback(const char* role, std::chrono::microseconds targetLatency)
    : role(role), targetLatency(targetLatency) {
    // Made here, not in Play, so that a Cancel from another thread always
    // has something to wake.
    loop = pa_mainloop_new();
    cancelFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (loop && cancelFd >= 0) {
        pa_mainloop_api* api = pa_mainloop_get_api(loop);
        cancelWatch = api->io_new(api, cancelFd, PA_IO_EVENT_INPUT, &Drained, nullptr);
    }
}

PulsePlayback::~PulsePlayback() {
    if (stream) {
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    if (cancelWatch)
        pa_mainloop_get_api(loop)->io_free(cancelWatch);
    if (loop)
        pa_mainloop_free(loop);
    if (cancelFd >= 0)
        ::close(cancelFd);
}

void PulsePlayback::Cancel() {
    cancelled.store(true);
    if (cancelFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(cancelFd, &one, sizeof one);
    }
}

PulsePlayback::Result PulsePlayback::Play(const PcmClip& clip) {
    if (!loop || !cancelWatch || clip.FrameCount() == 0)
        return Result::Failed;
    const auto length = std::chrono::microseconds(int64_t(clip.Milliseconds() * 1000));
    deadline = Clock::now() + length + std::chrono::seconds(2);
    if (!Connect())
        return cancelled.load() ? Result::Failed : Result::NoServer;
    return OpenStream(clip) && PlayToEnd(clip.Samples) ? Result::Played : Result::Failed;
}

bool PulsePlayback::Connect() {
    context = pa_context_new(pa_mainloop_get_api(loop), "Postwarden");
    // The server named by the environment or the user's own; never one
    // started for us.
    if (!context || pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;
    return Run(
               [this] {
                   return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) ||
                          pa_context_get_state(context) == PA_CONTEXT_READY;
               },
               deadline) == Outcome::Done &&
           pa_context_get_state(context) == PA_CONTEXT_READY;
}

bool PulsePlayback::OpenStream(const PcmClip& clip) {
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = uint32_t(clip.SampleRate);
    spec.channels = uint8_t(clip.Channels);
    if (!pa_sample_spec_valid(&spec))
        return false;
    // The server's usual order for that many channels.
    pa_channel_map map{};
    pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, role);
    stream = pa_stream_new_with_proplist(context, "Postwarden", &spec, &map, properties);
    pa_proplist_free(properties);
    if (!stream)
        return false;
    // The target latency also sets the sink's own buffer while the sound
    // plays, and with it the wait after the sound.
    pa_buffer_attr buffer{};
    buffer.maxlength = uint32_t(-1);
    buffer.tlength = uint32_t(pa_usec_to_bytes(pa_usec_t(targetLatency.count()), &spec));
    buffer.prebuf = uint32_t(-1);
    buffer.minreq = uint32_t(-1);
    buffer.fragsize = uint32_t(-1);
    if (pa_stream_connect_playback(stream, nullptr, &buffer, PA_STREAM_ADJUST_LATENCY, nullptr,
                                   nullptr) < 0)
        return false;
    return Run(
               [this] {
                   return !PA_STREAM_IS_GOOD(pa_stream_get_state(stream)) ||
                          pa_stream_get_state(stream) == PA_STREAM_READY;
               },
               deadline) == Outcome::Done &&
           pa_stream_get_state(stream) == PA_STREAM_READY;
}

bool PulsePlayback::PlayToEnd(const QByteArray& samples) {
    // A sink that has mixed ahead goes back to what it plays now when a
    // stream comes and mixes again, but what it has handed on meanwhile (to
    // a recording of it, say) stays as it was. The sound therefore starts
    // after as much silence as the sink may hold ahead: a whole block of its
    // configured latency, since how much of that it holds just now changes
    // from one moment to the next.
    // A server that cannot tell leaves what the sink holds just now.
    sinkLatency = 0;
    Await(pa_context_get_sink_info_by_index(context, pa_stream_get_device_index(stream),
                                            &PulsePlayback::SinkInfo, this));
    if (!Await(pa_stream_update_timing_info(stream, &PulsePlayback::Answered, this)))
        return false;
    const pa_timing_info* timing = pa_stream_get_timing_info(stream);
    const pa_usec_t holds = std::max<pa_usec_t>(sinkLatency, timing ? timing->sink_usec : 0);
    const pa_usec_t ahead = std::min<pa_usec_t>(holds + 2000, pa_usec_t(targetLatency.count()));
    const pa_sample_spec* spec = pa_stream_get_sample_spec(stream);
    const QByteArray lead(qsizetype(pa_usec_to_bytes(ahead, spec)), '\0');
    burst = Burst;
    if (!Write(lead.constData(), size_t(lead.size())) ||
        !Write(samples.constData(), size_t(samples.size())))
        return false;
    // A drain also starts a sound shorter than the stream's start threshold,
    // and is answered once the last sample went to the sink.
    if (!Await(pa_stream_drain(stream, &PulsePlayback::Answered, this)))
        return false;
    // The sink still holds that much of it. A stream that goes is taken out
    // of what the sink mixed ahead, so the stream stays until then.
    if (!Await(pa_stream_update_timing_info(stream, &PulsePlayback::Answered, this)))
        return false;
    timing = pa_stream_get_timing_info(stream);
    if (!timing)
        return true;
    const auto linger =
        std::chrono::microseconds(std::min<pa_usec_t>(timing->sink_usec, LongestLinger));
    return Run([] { return false; }, std::min(Clock::now() + linger, deadline)) ==
           Outcome::TimedOut;
}

bool PulsePlayback::Write(const char* data, size_t size) {
    // The server queues what is written beyond its request, up to its own
    // limit of a few MiB; past the first burst, only what it asks for goes.
    size_t at = 0;
    while (at < size) {
        const size_t asked = pa_stream_writable_size(stream);
        if (asked == size_t(-1))
            return false;
        const size_t room = std::max(asked, burst);
        if (room == 0) {
            if (Run([this] { return pa_stream_writable_size(stream) != 0; }, deadline) !=
                Outcome::Done)
                return false;
            continue;
        }
        const size_t part = std::min(room, size - at);
        if (pa_stream_write(stream, data + at, part, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return false;
        burst -= std::min(burst, part);
        at += part;
    }
    return true;
}

void PulsePlayback::SinkInfo(pa_context*, const pa_sink_info* info, int last, void* self) {
    auto* playback = static_cast<PulsePlayback*>(self);
    if (info)
        playback->sinkLatency = info->configured_latency;
    if (last) {
        playback->answered = true;
        playback->succeeded = last > 0;
    }
}

void PulsePlayback::Answered(pa_stream*, int success, void* self) {
    auto* playback = static_cast<PulsePlayback*>(self);
    playback->answered = true;
    playback->succeeded = success != 0;
}

// Runs the operation's answer in; false when it failed, the deadline passed
// or Cancel came first.
bool PulsePlayback::Await(pa_operation* operation) {
    if (!operation)
        return false;
    answered = false;
    succeeded = false;
    const bool done = Run([this] { return answered; }, deadline) == Outcome::Done;
    if (!done)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return done && succeeded;
}

// Runs the main loop until `done` says so, `until` passes, the loop fails or
// Cancel comes.
template <typename Done>
PulsePlayback::Outcome PulsePlayback::Run(Done done, Clock::time_point until) {
    for (;;) {
        if (cancelled.load())
            return Outcome::Failed;
        if (done())
            return Outcome::Done;
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(until - Clock::now());
        if (left.count() <= 0)
            return Outcome::TimedOut;
        if (pa_mainloop_prepare(loop, int(std::min<long long>(left.count(), INT_MAX))) < 0 ||
            pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
            return Outcome::Failed;
    }
}
