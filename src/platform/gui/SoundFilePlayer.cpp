#include "platform/gui/SoundFilePlayer.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

SoundFilePlayer::SoundFilePlayer(QObject* parent) : QObject(parent) {}

SoundFilePlayer::~SoundFilePlayer() {
    Close();
}

bool SoundFilePlayer::Open(const QString& name) {
    Close();
    const QFileInfo info(name);
    if (name.isEmpty() || !info.isFile() || !info.isReadable())
        return false;

    fileName = info.absoluteFilePath();
    reported = false;
    // A fresh player per file: a pipeline that is being torn down can still
    // post messages, and those must not reach the file opened after it.
    // The audio output, and with it the whole media back end, is made on the
    // first file only: a program that never plays one never loads it.
    if (!output)
        output = new QAudioOutput(this);
    player = new QMediaPlayer(this);
    player->setAudioOutput(output);
    connect(player, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) {
                if (status == QMediaPlayer::EndOfMedia)
                    Report(true);
                else if (status == QMediaPlayer::InvalidMedia)
                    Report(false);
            });
    connect(player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error error, const QString&) {
                if (error != QMediaPlayer::NoError)
                    Report(false);
            });
    player->setSource(QUrl::fromLocalFile(fileName));
    return true;
}

void SoundFilePlayer::Play() {
    if (!player)
        return;
    player->setPosition(0);
    player->play();
}

void SoundFilePlayer::Close() {
    ++generation;
    fileName.clear();
    if (!player)
        return;
    QMediaPlayer* old = player;
    player = nullptr;
    disconnect(old, nullptr, this, nullptr);
    old->stop();
    // Close may run inside one of the old player's own signals.
    old->deleteLater();
}

bool SoundFilePlayer::IsOpen() const {
    return player != nullptr;
}

QString SoundFilePlayer::FileName() const {
    return fileName;
}

void SoundFilePlayer::Report(bool played) {
    if (reported)
        return;
    reported = true;
    // The backend may answer from inside setSource or play: deliver later,
    // so that the caller has finished what it started first.
    const quint64 current = generation;
    QTimer::singleShot(0, this, [this, current, played] {
        if (current == generation)
            Q_EMIT Finished(played);
    });
}
