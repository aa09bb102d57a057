#pragma once

#include <QObject>
#include <QUrl>

#include <functional>

// What the sound module offers the program. The media framework and its
// audio libraries live in that module, loaded at the first sound, so that a
// program that plays none never maps them (SoundModule loads it).

// A short clip, decoded once and started again and again.
class SoundClip : public QObject {
public:
    using QObject::QObject;
    // True when the clip could not be loaded and will never play.
    virtual bool Broken() const = 0;
    // Starts the clip from its beginning, stopping it first if it plays.
    virtual void Restart() = 0;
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
    virtual SoundClip* MakeClip(const QUrl& source, QObject* parent) = 0;
    // Opens `file` for playing. `done` is called on the owner's thread with
    // true when the sound reached its end, false when it could not be
    // decoded or played, possibly more than once and possibly from inside
    // this call or Play.
    virtual SoundStream* OpenStream(const QUrl& file, std::function<void(bool)> done,
                                    QObject* parent) = 0;
};

// The module's one exported function: the back end, made at the first call
// and kept until the process ends.
extern "C" {
using SoundBackendEntry = SoundBackend* (*)();
}
inline constexpr const char* SoundBackendEntryName = "PostwardenSoundBackend";
