#pragma once

#include "platform/gui/SoundBackend.h"

#include <QObject>
#include <QString>

#include <array>
#include <memory>
#include <optional>

// The short sounds of the program's windows, played from the WAV clips in the
// resources. The caller (the UI thread) waits while a clip plays, but never
// longer than the clip's own length and WaitMarginMs: an audio server that
// starts the clip late (an idle sink far ahead of what it played) does not
// hold the window; the clip plays on by itself and is heard late.
//
// Clips play one after another, as they did while the caller waited for
// each: late sounds that overlap on such a sink are lost. A clip asked for
// while another still plays on waits for it; only the newest waits, the one
// it replaces is dropped. Without an audio output, or without the sound
// module, the clip is skipped silently and at once.
class ClipPlayer : public QObject {
    Q_OBJECT
public:
    enum SoundEvent {
        seMoveIntoBtn = 0, // about 4 ms: the pointer enters a button
        seMenu = 1,        // about 97 ms: the main menu opens
        seMenuClick = 2,   // about 335 ms: the Min button hides the window
    };

    // What the caller may wait beyond the clip's length: reaching the server
    // and opening a stream on it.
    static constexpr int WaitMarginMs = 60;

    explicit ClipPlayer(QObject* parent = nullptr);
    // Stops the clips still playing on.
    ~ClipPlayer() override;

    // Plays the clip; returns once it has been played, or once its length
    // and WaitMarginMs have passed.
    void Play(SoundEvent event);

    // True when the system offers an audio output to play on.
    static bool AudioAvailable();
    // The resource path of a clip, e.g. ":/sounds/ENC_003.wav".
    static QString ClipPath(SoundEvent event);

    // How many clips Play played (or left playing on) and how many it
    // skipped, and the clip asked for last (-1 before the first).
    int Started() const { return started; }
    int Skipped() const { return skipped; }
    int Last() const { return last; }
    // How many clips still play, or wait to, after their Play returned
    // (0 to 2), and how many that waited were dropped for a newer one.
    int PlayingOn() const;
    int Dropped() const;

private:
    class Playback;

    const PcmClip* Clip(SoundEvent event);

    // Read at the first use of each; an unreadable one stays empty.
    std::array<std::optional<PcmClip>, 3> clips{};
    std::array<bool, 3> read{};
    // Made at the first clip that plays.
    std::unique_ptr<Playback> playback;
    int started = 0;
    int skipped = 0;
    int last = -1;
};
