#include "topics/TopicSaver.h"

#include "topics/TopicFile.h"

#include <exception>

// One save of the tick's changes under way. The thread owns its copy of the
// table; `error` is written before `done` is set and read after the join.
struct TopicSaver::Background {
    std::atomic<bool> done{false};
    bool failed = false;
    std::string error;
    std::thread thread;
};

TopicSaver::TopicSaver(std::filesystem::path file) : file(std::move(file)) {}

TopicSaver::~TopicSaver() {
    FinishTickSave(true);
}

const DataFileLoad& TopicSaver::Load(TopicArray& Topics) {
    if (!loaded) {
        loaded = file.empty() ? DataFileLoad{} : DataFileLoad::Load(Topics, file);
    }
    return *loaded;
}

bool TopicSaver::MayWrite() const {
    return !file.empty() && loaded && loaded->MayReplaceFile();
}

bool TopicSaver::TickChanged() {
    if (!MayWrite()) {
        return false; // no wait is started for a save that cannot happen
    }
    const bool first = !tickChanges;
    tickChanges = true;
    return first;
}

TopicSaver::Outcome TopicSaver::Judge(const std::string* error, Telling telling) {
    Outcome outcome;
    if (error != nullptr) {
        outcome.Done = Result::Failed;
        outcome.Error = *error;
        outcome.TellUser = telling == Telling::Always || (telling == Telling::Once && !failing);
        failing = failing || outcome.TellUser;
        return outcome;
    }
    // A new failure after a good save is news again.
    failing = false;
    outcome.Done = Result::Saved;
    return outcome;
}

TopicSaver::Outcome TopicSaver::Save(const TopicArray& Topics, Telling telling) {
    if (!MayWrite()) {
        return {};
    }
    // This save writes everything: what the tick's save under way would
    // write is in it, so that one's outcome no longer matters.
    const bool hadTickChanges = tickChanges || TickSaveRunning();
    FinishTickSave(true);
    tickChanges = false;
    try {
        SaveTopics(Topics, file);
    } catch (const std::exception& e) {
        tickChanges = hadTickChanges;
        const std::string error = e.what();
        return Judge(&error, telling);
    }
    return Judge(nullptr, telling);
}

TopicSaver::Outcome TopicSaver::SaveTickChanges(const TopicArray& Topics) {
    if (!tickChanges) {
        return {};
    }
    return Save(Topics);
}

bool TopicSaver::StartTickSave(const TopicArray& Topics) {
    if (!tickChanges || !MayWrite() || TickSaveRunning()) {
        return false;
    }
    tickChanges = false; // changes from now on wait for the next save
    background = std::make_unique<Background>();
    Background* job = background.get();
    // Laying the bytes out in one piece costs the window a fraction of a
    // copy of the table; the writing and the wait for the disk happen apart.
    job->thread = std::thread([job, bytes = TopicFileBytes(Topics), target = file]() {
        try {
            SaveTopicFileBytes(bytes, target);
        } catch (const std::exception& e) {
            job->failed = true;
            job->error = e.what();
        }
        job->done.store(true, std::memory_order_release);
    });
    return true;
}

std::optional<TopicSaver::Outcome> TopicSaver::FinishTickSave(bool wait) {
    if (!background || (!wait && !background->done.load(std::memory_order_acquire))) {
        return std::nullopt;
    }
    background->thread.join();
    const std::unique_ptr<Background> job = std::move(background);
    if (job->failed) {
        tickChanges = true; // not on the disk: they wait for the next try
        return Judge(&job->error, Telling::Once);
    }
    return Judge(nullptr, Telling::Once);
}
