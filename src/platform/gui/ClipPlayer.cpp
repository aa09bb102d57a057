#include "platform/gui/ClipPlayer.h"

#include "platform/gui/SoundBackend.h"
#include "platform/gui/SoundModule.h"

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
    SoundBackend* backend = SoundModule::Backend();
    return backend != nullptr && backend->AudioAvailable();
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

SoundClip* ClipPlayer::Effect(SoundEvent event) {
    SoundClip*& effect = effects.at(event);
    if (!effect) {
        // Created on first use, so that a program that never plays a clip
        // never opens the audio system. Play asked AudioAvailable first, so
        // the back end is there.
        effect =
            SoundModule::Backend()->MakeClip(QUrl(QStringLiteral("qrc") + ClipPath(event)), this);
    }
    return effect;
}

void ClipPlayer::Play(SoundEvent event) {
    last = event;
    if (!AudioAvailable()) {
        ++skipped;
        return;
    }
    SoundClip* effect = Effect(event);
    if (effect->Broken()) {
        ++skipped;
        return;
    }
    effect->Restart();
    ++started;
}
