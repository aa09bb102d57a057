#pragma once

#include <QObject>
#include <QString>

#include <array>

class SoundClip;

// The short sounds of the program's windows, played from the WAV clips in the
// resources. Playing never blocks: the clip starts and the caller goes on.
// Without an audio output, or without the sound module, the clip is skipped
// silently (a sound effect that has no output to play on would otherwise
// claim to be playing for ever).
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

    // Starts the clip from its beginning; a clip still playing is restarted.
    void Play(SoundEvent event);

    // True when the system offers an audio output to play on.
    static bool AudioAvailable();
    // The resource path of a clip, e.g. ":/sounds/ENC_003.wav".
    static QString ClipPath(SoundEvent event);

    // How many times Play started a clip and how many it skipped, and the
    // clip asked for last (-1 before the first).
    int Started() const { return started; }
    int Skipped() const { return skipped; }
    int Last() const { return last; }

private:
    SoundClip* Effect(SoundEvent event);

    std::array<SoundClip*, 3> effects{};
    int started = 0;
    int skipped = 0;
    int last = -1;
};
