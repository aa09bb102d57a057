#include "platform/gui/SoundFilePlayer.h"

#include "platform/gui/SoundBackend.h"
#include "platform/gui/SoundModule.h"

#include <QFileInfo>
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

    // The media back end is loaded with the first file: a program that
    // never plays one never maps it.
    SoundBackend* backend = SoundModule::Backend();
    if (!backend)
        return false;

    fileName = info.absoluteFilePath();
    reported = false;
    // A fresh stream per file: a pipeline that is being torn down can still
    // post messages, and those must not reach the file opened after it.
    player = backend->OpenStream(
        QUrl::fromLocalFile(fileName), [this](bool played) { Report(played); }, this);
    return true;
}

void SoundFilePlayer::Play() {
    if (!player)
        return;
    player->Play();
}

void SoundFilePlayer::Close() {
    ++generation;
    fileName.clear();
    if (!player)
        return;
    // Deleting the stream silences it at once, also from inside its answer.
    delete player;
    player = nullptr;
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
