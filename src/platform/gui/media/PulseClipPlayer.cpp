#include "platform/gui/media/PulseClipPlayer.h"

#include "platform/gui/media/PulsePlayback.h"

#include <algorithm>
#include <chrono>

bool PulseClipPlayer::Play(const PcmClip& clip) {
    // A short target latency keeps the sink's own buffer short while the
    // clip plays, so that the wait after it is short too.
    PulsePlayback playback("event", std::chrono::milliseconds(40));
    {
        const std::lock_guard<std::mutex> lock(mutex);
        playing.push_back(&playback);
    }
    const bool played = playback.Play(clip) == PulsePlayback::Result::Played;
    const std::lock_guard<std::mutex> lock(mutex);
    playing.erase(std::find(playing.begin(), playing.end(), &playback));
    return played;
}

void PulseClipPlayer::StopAll() {
    const std::lock_guard<std::mutex> lock(mutex);
    for (PulsePlayback* playback : playing)
        playback->Cancel();
}
