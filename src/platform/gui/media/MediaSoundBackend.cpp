// The sound module: Qt Multimedia and the audio server's client library
// behind SoundBackend. Built as a loadable module of its own, so that only it
// links the media framework.
#include "platform/gui/SoundBackend.h"
#include "platform/gui/media/PulseClipPlayer.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPointer>

namespace {

class PlayerStream : public SoundStream {
public:
    PlayerStream(QAudioOutput* output, const QUrl& file, std::function<void(bool)> done,
                 QObject* parent)
        : SoundStream(parent), player(new QMediaPlayer(parent)) {
        player->setAudioOutput(output);
        QObject::connect(player, &QMediaPlayer::mediaStatusChanged, this,
                         [done](QMediaPlayer::MediaStatus status) {
                             if (status == QMediaPlayer::EndOfMedia)
                                 done(true);
                             else if (status == QMediaPlayer::InvalidMedia)
                                 done(false);
                         });
        QObject::connect(player, &QMediaPlayer::errorOccurred, this,
                         [done](QMediaPlayer::Error error, const QString&) {
                             if (error != QMediaPlayer::NoError)
                                 done(false);
                         });
        player->setSource(file);
    }
    ~PlayerStream() override {
        // The stream may be deleted inside one of the player's own signals:
        // the player goes later, silenced and stopped now.
        if (!player)
            return; // went with the owner already
        QObject::disconnect(player, nullptr, this, nullptr);
        player->stop();
        player->deleteLater();
    }
    void Play() override {
        player->setPosition(0);
        player->play();
    }

private:
    QPointer<QMediaPlayer> player;
};

class MediaSoundBackend : public SoundBackend {
public:
    bool AudioAvailable() const override { return !QMediaDevices::defaultAudioOutput().isNull(); }
    bool PlayClip(const PcmClip& clip) override { return clips.Play(clip); }
    SoundStream* OpenStream(const QUrl& file, std::function<void(bool)> done,
                            QObject* parent) override {
        // One audio output for every file, made with the first; it lives as
        // long as the application object.
        if (!output)
            output = new QAudioOutput(QCoreApplication::instance());
        return new PlayerStream(output, file, std::move(done), parent);
    }

private:
    PulseClipPlayer clips;
    QPointer<QAudioOutput> output;
};

} // namespace

extern "C" Q_DECL_EXPORT SoundBackend* PostwardenSoundBackend() {
    static MediaSoundBackend backend;
    return &backend;
}
