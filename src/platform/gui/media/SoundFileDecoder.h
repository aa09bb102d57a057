#pragma once

#include "platform/gui/SoundBackend.h"

#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QAudioDecoder;

// Decodes a sound file of any kind the media framework reads (WAV, MIDI
// when a synthesiser is installed, the sound of a video, Ogg, MP3, ...) into
// samples for the audio server. The framework decodes on threads of its own
// and hands the buffers over through the owner's event loop, so the owner's
// thread never waits for it.
class SoundFileDecoder {
public:
    // The most of a file that is decoded, and so played: half a minute,
    // about 5 MiB of samples. An alert is a short sound; someone who picks
    // an hour-long piece hears its beginning, and the memory stays small.
    static constexpr int MaxSeconds = 30;
    // What the samples come as, whatever the file holds: the rate and
    // channels the desktop's audio server mixes at anyway.
    static constexpr int Rate = 44100;
    static constexpr int Channels = 2;
    static constexpr qsizetype MaxBytes = qsizetype(MaxSeconds) * Rate * Channels * 2;

    // `decoded` is called once, on the owner's thread, possibly from inside
    // Start: with the samples (none for a file that holds silence of no
    // length), or with nothing when the file holds no sound the framework
    // can decode.
    explicit SoundFileDecoder(std::function<void(std::optional<PcmClip>)> decoded);
    ~SoundFileDecoder();
    SoundFileDecoder(const SoundFileDecoder&) = delete;
    SoundFileDecoder& operator=(const SoundFileDecoder&) = delete;

    void Start(const QUrl& file);

private:
    void Take();
    void Finish(bool decodable);

    std::function<void(std::optional<PcmClip>)> decoded;
    std::unique_ptr<QAudioDecoder> decoder;
    PcmClip clip;
    bool answered = false;
};
