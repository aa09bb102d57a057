#include "ui/AlertCenter.h"

#include "engine/Monitor.h"
#include "platform/gui/SoundFilePlayer.h"
#include "ui/BlinkControl.h"
#include "ui/DesktopAlert.h"
#include "ui/SoundErrorBox.h"

AlertCenter::AlertCenter(Parts newParts, QObject* parent)
    : QObject(parent), parts(newParts), sound(new SoundFilePlayer(this)), bubble(parts.Bubble) {
    sound->setObjectName(QStringLiteral("AlertSound"));
    connect(sound, &SoundFilePlayer::Finished, this, &AlertCenter::SoundFinished);
    if (bubble)
        bubble->setParent(this);
    if (!parts.Engine)
        return;
    Monitor* engine = parts.Engine;
    connect(engine, &Monitor::TopicsTurnedNew, this, &AlertCenter::Notify);
    connect(engine, &Monitor::TopicOpened, this, &AlertCenter::TopicOpened);
    if (bubble) {
        connect(engine, &Monitor::TopicStateChanged, bubble, &DesktopAlert::TopicRead);
        connect(engine, &Monitor::TopicsRebuilt, bubble, &DesktopAlert::TopicRead);
        connect(engine, &Monitor::TopicChangeReady, bubble, &DesktopAlert::ChangeReady);
    }
}

AlertCenter::~AlertCenter() = default;

void AlertCenter::Notify(const QList<int>& indexes) {
    if (!parts.Engine)
        return;
    const AppSettings& settings = parts.Engine->Settings();
    if (settings.SoundEnabled)
        PlaySound();
    if (settings.FlashEnabled && parts.Tray)
        parts.Tray->StartBlinking();
    if (bubble)
        bubble->TopicsTurnedNew(indexes);
}

void AlertCenter::PlaySound() {
    if (!parts.Engine)
        return;
    const QString fileName = parts.Engine->Settings().SoundFileName;
    if (fileName.isEmpty())
        return;
    // Opening closes what played before: a new alert starts the sound over.
    if (!sound->Open(fileName)) {
        SoundError();
        return;
    }
    sound->Play();
    Q_EMIT SoundStarted();
}

void AlertCenter::SoundFinished(bool played) {
    // A file that turns out not to be a playable sound is told like one that
    // cannot be opened at all.
    if (!played)
        SoundError();
}

void AlertCenter::SoundError() {
    SoundErrorBox::Show(parts.MessageParent);
}

void AlertCenter::TopicOpened(int) {
    // Opening a topic ends the alert, even while others are still new.
    if (parts.Tray)
        parts.Tray->EndAlert();
}

void AlertCenter::ProgramEnding() {
    sound->Close();
    if (bubble)
        bubble->Withdraw();
}
