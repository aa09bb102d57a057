#pragma once

#include "platform/gui/SoundBackend.h"

#include <QObject>
#include <QString>

#include <array>
#include <optional>

// The short sounds of the program's windows, played from the WAV clips in the
// resources. A clip plays to its end before Play returns: the caller (the UI
// thread) waits while it plays, at most a third of a second. Without an
// audio output, or without the sound module, the clip is skipped silently
// and at once.
class ClipPlayer : public QObject {
    Q_OBJECT
public:
    enum SoundEvent {
        seMoveIntoBtn = 0, // about 4 ms: the pointer enters a button
        seMenu = 1,        // about 97 ms: the main menu opens
        seMenuClick = 2,   // about 335 ms: the Min button hides the window
    };

    explicit ClipPlayer(QObject* parent = nullptr);
    ~ClipPlayer() override;

    // Plays the clip to its end.
    void Play(SoundEvent event);

    // True when the system offers an audio output to play on.
    static bool AudioAvailable();
    // The resource path of a clip, e.g. ":/sounds/ENC_003.wav".
    static QString ClipPath(SoundEvent event);

    // How many clips Play played and how many it skipped, and the clip
    // asked for last (-1 before the first).
    int Started() const { return started; }
    int Skipped() const { return skipped; }
    int Last() const { return last; }

private:
    const PcmClip* Clip(SoundEvent event);

    // Read at the first use of each; an unreadable one stays empty.
    std::array<std::optional<PcmClip>, 3> clips{};
    std::array<bool, 3> read{};
    int started = 0;
    int skipped = 0;
    int last = -1;
};
