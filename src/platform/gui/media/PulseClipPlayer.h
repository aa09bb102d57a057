#pragma once

#include "platform/gui/SoundBackend.h"

#include <mutex>
#include <vector>

class PulsePlayback;

// Plays the short clips of the windows on the audio server and returns once
// the server has played them (PulsePlayback says why that takes care).
//
// Qt's sound effect stops its stream as soon as it has handed the last bytes
// to the server: the 4 ms tick was lost nearly always, longer clips lost
// their ends, and a clip started again before the last one had been heard
// took that one with it.
class PulseClipPlayer {
public:
    // Plays `clip` to its end on the default output; the caller waits. False
    // when there is no server, it did not answer in time (the clip's length
    // and a few seconds more, so that a hung server cannot hold the caller)
    // or StopAll came. Several threads may play at once.
    bool Play(const PcmClip& clip);
    // Ends every clip playing now; safe from any thread.
    void StopAll();

private:
    std::mutex mutex;
    std::vector<PulsePlayback*> playing;
};
