#include "platform/gui/ClipPlayer.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

// The clips live in resources/ui.qrc, compiled into a static library: the
// linker keeps them only when something names their initialiser.
static void InitClipResources() {
    Q_INIT_RESOURCE(ui);
}

ClipPlayer::ClipPlayer(QObject* parent) : QObject(parent) {
    InitClipResources();
}

ClipPlayer::~ClipPlayer() = default;

bool ClipPlayer::AudioAvailable() {
    return !QMediaDevices::defaultAudioOutput().isNull();
}

QString ClipPlayer::ClipPath(SoundEvent event) {
    InitClipResources();
    switch (event) {
    case seMoveIntoBtn:
        return QStringLiteral(":/sounds/ENC_004.wav");
    case seMenu:
        return QStringLiteral(":/sounds/ENC_002.wav");
    case seMenuClick:
        return QStringLiteral(":/sounds/ENC_003.wav");
    }
    return {};
}

QSoundEffect* ClipPlayer::Effect(SoundEvent event) {
    QSoundEffect*& effect = effects.at(event);
    if (!effect) {
        // Created on first use, so that a program that never plays a clip
        // never opens the audio system.
        effect = new QSoundEffect(QMediaDevices::defaultAudioOutput(), this);
        effect->setSource(QUrl(QStringLiteral("qrc") + ClipPath(event)));
    }
    return effect;
}

void ClipPlayer::Play(SoundEvent event) {
    last = event;
    if (!AudioAvailable()) {
        ++skipped;
        return;
    }
    QSoundEffect* effect = Effect(event);
    if (effect->status() == QSoundEffect::Error) {
        ++skipped;
        return;
    }
    effect->stop();
    effect->play();
    ++started;
}
