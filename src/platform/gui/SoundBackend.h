#pragma once

#include <QByteArray>
#include <QObject>
#include <QUrl>

#include <functional>

// What the sound module offers the program. The media framework and its
// audio libraries live in that module, loaded at the first sound, so that a
// program that plays none never maps them (SoundModule loads it).

// A short sound as the audio server takes it: 16-bit little-endian samples,
// channels interleaved.
struct PcmClip {
    int SampleRate = 0;
    int Channels = 0;
    QByteArray Samples;

    int FrameCount() const { return Channels > 0 ? int(Samples.size() / (2 * Channels)) : 0; }
    // The playing time in milliseconds.
    double Milliseconds() const {
        return SampleRate > 0 ? 1000.0 * FrameCount() / SampleRate : 0.0;
    }
};

// One sound file on its way to the speaker. Deleting it stops the sound
// and no answer comes any more; that is safe from inside the answer.
class SoundStream : public QObject {
public:
    using QObject::QObject;
    // Starts from the beginning and returns at once.
    virtual void Play() = 0;
};

class SoundBackend {
public:
    virtual ~SoundBackend() = default;

    // True when the system offers an audio output to play on.
    virtual bool AudioAvailable() const = 0;
    // Plays `clip` to its end and only then returns: the caller waits until
    // the audio server has played the last sample. False, and soon, when it
    // could not be played.
    // May be called from several threads at once.
    virtual bool PlayClip(const PcmClip& clip) = 0;
    // Ends every clip that PlayClip is playing now, from any thread: those
    // calls return soon, with false.
    virtual void StopClips() = 0;
    // Opens `file` for playing. `done` is called on the owner's thread with
    // true once the audio server has played the sound's last sample (or
    // when there is no audio server to play it on), false when it could not
    // be decoded or played; possibly more than once, never from inside this
    // call or Play.
    virtual SoundStream* OpenStream(const QUrl& file, std::function<void(bool)> done,
                                    QObject* parent) = 0;
};

// The module's one exported function: the back end, made at the first call
// and kept until the process ends.
extern "C" {
using SoundBackendEntry = SoundBackend* (*)();
}
inline constexpr const char* SoundBackendEntryName = "PostwardenSoundBackend";
