#include "platform/gui/media/PulseClipPlayer.h"

#include "platform/gui/media/PulsePlayback.h"

#include <chrono>

bool PulseClipPlayer::Play(const PcmClip& clip) {
    // A short target latency keeps the sink's own buffer short while the
    // clip plays, so that the wait after it is short too.
    PulsePlayback playback("event", std::chrono::milliseconds(40));
    return playback.Play(clip) == PulsePlayback::Result::Played;
}
