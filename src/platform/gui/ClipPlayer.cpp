#include "platform/gui/ClipPlayer.h"

#include "platform/gui/SoundModule.h"
#include "platform/gui/WaveFile.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// The thread that hands the clips to the audio server, one after another,
// and lets the caller stop waiting before the server is done with one.
class ClipPlayer::Playback {
public:
    explicit Playback(SoundBackend* backend) : backend(backend), thread([this] { Run(); }) {}
    ~Playback() {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
            waiting = nullptr;
            if (busy)
                backend->StopClips();
        }
        changed.notify_all();
        thread.join();
    }
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    enum class Outcome { Playing, Played, Failed };

    // Queues `clip` (the clips outlive this object) behind the one playing,
    // in place of any still waiting, and waits until it ended or `wait`
    // passed.
    Outcome Play(const PcmClip* clip, std::chrono::milliseconds wait) {
        std::unique_lock<std::mutex> lock(mutex);
        if (waiting)
            ++dropped;
        waiting = clip;
        const uint64_t ticket = ++asked;
        changed.notify_all();
        changed.wait_for(lock, wait, [&] { return ended >= ticket; });
        if (ended < ticket)
            return Outcome::Playing;
        return lastPlayed ? Outcome::Played : Outcome::Failed;
    }
    int Behind() {
        const std::lock_guard<std::mutex> lock(mutex);
        return (busy ? 1 : 0) + (waiting ? 1 : 0);
    }
    int Dropped() {
        const std::lock_guard<std::mutex> lock(mutex);
        return dropped;
    }

private:
    void Run() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return stopping || waiting; });
            if (stopping)
                return;
            const PcmClip* clip = waiting;
            waiting = nullptr;
            const uint64_t ticket = asked;
            busy = true;
            lock.unlock();
            const bool played = backend->PlayClip(*clip);
            lock.lock();
            busy = false;
            // Clips dropped before this one ended with it.
            ended = ticket;
            lastPlayed = played;
            changed.notify_all();
        }
    }

    SoundBackend* backend;
    std::mutex mutex;
    std::condition_variable changed;
    const PcmClip* waiting = nullptr;
    bool busy = false;
    bool stopping = false;
    bool lastPlayed = false;
    // Tickets: how many clips were asked for, and up to which one all ended.
    uint64_t asked = 0;
    uint64_t ended = 0;
    int dropped = 0;
    // Last, so that it starts once everything it touches exists.
    std::thread thread;
};

// The clips live in resources/ui.qrc, compiled into a static library: the
// linker keeps them only when something names their initialiser.
static void InitClipResources() {
    Q_INIT_RESOURCE(ui);
}

ClipPlayer::ClipPlayer(QObject* parent) : QObject(parent) {
    InitClipResources();
}

// A clip still on its way when its player goes is not waited for: the
// program is ending or the window that played it has gone.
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
    if (!playback)
        playback = std::make_unique<Playback>(SoundModule::Backend());
    const auto wait =
        std::chrono::milliseconds(int(std::ceil(clip->Milliseconds())) + WaitMarginMs);
    if (playback->Play(clip, wait) == Playback::Outcome::Failed)
        ++skipped;
    else
        ++started;
}

int ClipPlayer::PlayingOn() const {
    return playback ? playback->Behind() : 0;
}

int ClipPlayer::Dropped() const {
    return playback ? playback->Dropped() : 0;
}
