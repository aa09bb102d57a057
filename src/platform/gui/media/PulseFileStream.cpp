#include "platform/gui/media/PulseFileStream.h"

#include "platform/gui/media/PulsePlayback.h"

#include <QMetaObject>

#include <chrono>

namespace {

// A file plays on a thread of its own, where a longer wait after its end
// costs nothing; what the server keeps queued of it rides out a busy
// machine.
constexpr std::chrono::milliseconds TargetLatency(200);

} // namespace

PulseFileStream::PulseFileStream(const QUrl& file, std::function<void(bool)> done, QObject* parent)
    : SoundStream(parent), done(std::move(done)),
      decoder([this](std::optional<PcmClip> decoded) { Decoded(std::move(decoded)); }) {
    decoder.Start(file);
}

PulseFileStream::~PulseFileStream() {
    // Silences the sound at once; its answer is never delivered.
    Stop();
}

void PulseFileStream::Play() {
    wanted = true;
    if (decoding)
        return; // starts once decoded
    if (!samples) {
        Answer(run, false);
        return;
    }
    Start();
}

void PulseFileStream::Decoded(std::optional<PcmClip> decoded) {
    decoding = false;
    samples = std::move(decoded);
    if (!samples)
        Answer(run, false);
    else if (wanted)
        Start();
}

void PulseFileStream::Start() {
    Stop();
    const quint64 current = ++run;
    // A sound of no length has played to its end at once.
    if (samples->FrameCount() == 0) {
        Answer(current, true);
        return;
    }
    playback = std::make_unique<PulsePlayback>("event", TargetLatency);
    player = std::thread([this, current, playing = playback.get(), clip = &*samples] {
        const PulsePlayback::Result result = playing->Play(*clip);
        // Without an audio server the sound goes nowhere, as it always did
        // through the media player: that is no reason for a warning.
        Answer(current, result != PulsePlayback::Result::Failed);
    });
}

void PulseFileStream::Stop() {
    ++run;
    if (playback)
        playback->Cancel();
    if (player.joinable())
        player.join();
    playback.reset();
}

void PulseFileStream::Answer(quint64 current, bool played) {
    // Through the event loop: never from inside the caller's own call, and
    // from the player's thread onto the owner's. A stopped playing's answer
    // finds a newer run, or no stream at all.
    QMetaObject::invokeMethod(
        this,
        [this, current, played] {
            if (current == run)
                done(played);
        },
        Qt::QueuedConnection);
}
