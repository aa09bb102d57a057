#pragma once

#include "platform/gui/SoundBackend.h"
#include "platform/gui/media/SoundFileDecoder.h"

#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

class PulsePlayback;

// A sound file played to its very end without the owner's thread waiting:
// decoded first (SoundFileDecoder, at most its first half minute), then
// played on a thread of its own through PulsePlayback, which returns once the
// audio server has played the last sample. The answer comes through the
// owner's event loop.
//
// Qt's media player reports the end of the stream as soon as the last bytes
// went to the server and then takes its stream away, so the server never
// played the last 10 to 50 ms.
class PulseFileStream : public SoundStream {
public:
    PulseFileStream(const QUrl& file, std::function<void(bool)> done, QObject* parent);
    ~PulseFileStream() override;

    // Starts from the beginning, once the file is decoded; a sound that
    // still plays stops first and sends no answer.
    void Play() override;

private:
    void Decoded(std::optional<PcmClip> samples);
    void Start();
    void Stop();
    // Safe from any thread.
    void Answer(quint64 current, bool played);

    std::function<void(bool)> done;
    std::optional<PcmClip> samples;
    bool decoding = true;
    bool wanted = false;
    // The playing of the moment and the thread that waits for it.
    std::unique_ptr<PulsePlayback> playback;
    std::thread player;
    // Tells the answer of the playing of the moment from a stopped one's.
    quint64 run = 0;
    // Last: it answers into the members above, and goes first.
    SoundFileDecoder decoder;
};
