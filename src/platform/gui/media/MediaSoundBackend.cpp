// The sound module: Qt Multimedia and the audio server's client library
// behind SoundBackend. Built as a loadable module of its own, so that only it
// links the media framework.
#include "platform/gui/SoundBackend.h"
#include "platform/gui/media/PulseClipPlayer.h"
#include "platform/gui/media/PulseFileStream.h"

#include <QAudioDevice>
#include <QMediaDevices>

namespace {

class MediaSoundBackend : public SoundBackend {
public:
    bool AudioAvailable() const override { return !QMediaDevices::defaultAudioOutput().isNull(); }
    bool PlayClip(const PcmClip& clip) override { return clips.Play(clip); }
    void StopClips() override { clips.StopAll(); }
    SoundStream* OpenStream(const QUrl& file, std::function<void(bool)> done,
                            QObject* parent) override {
        return new PulseFileStream(file, std::move(done), parent);
    }

private:
    PulseClipPlayer clips;
};

} // namespace

extern "C" Q_DECL_EXPORT SoundBackend* PostwardenSoundBackend() {
    static MediaSoundBackend backend;
    return &backend;
}
