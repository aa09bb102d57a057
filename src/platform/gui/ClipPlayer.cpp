#include "platform/gui/ClipPlayer.h"

#include "platform/gui/SoundModule.h"
#include "platform/gui/WaveFile.h"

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

const PcmClip* ClipPlayer::Clip(SoundEvent event) {
    const auto at = size_t(event);
    if (!read.at(at)) {
        read.at(at) = true;
        clips.at(at) = WaveFile::Read(ClipPath(event));
    }
    return clips.at(at) ? &*clips.at(at) : nullptr;
}

void ClipPlayer::Play(SoundEvent event) {
    last = event;
    // The first sound loads the sound module; the clip still plays whole.
    const PcmClip* clip = Clip(event);
    if (!clip || !AudioAvailable()) {
        ++skipped;
        return;
    }
    if (SoundModule::Backend()->PlayClip(*clip))
        ++started;
    else
        ++skipped;
}
