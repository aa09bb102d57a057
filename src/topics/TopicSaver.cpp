#include "topics/TopicSaver.h"

#include "topics/TopicFile.h"
#include "topics/TopicFileWriter.h"

#include <exception>
#include <system_error>

// One save of the tick's changes under way: the table is in its temporary
// file already, and the thread flushes it to the disk and puts it in place.
// `failed` and `error` are written before `done` is set and read after the
// join.
struct TopicSaver::Background {
    std::atomic<bool> done{false};
    bool failed = false;
    std::string error;
    std::unique_ptr<TopicFileWriter> writer;
    std::thread thread;

    void Fail(const std::exception& e) {
        failed = true;
        error = e.what();
    }

    void Write() {
        try {
            writer->Finish();
        } catch (const std::exception& e) {
            Fail(e);
        }
        writer.reset();
        done.store(true, std::memory_order_release);
    }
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
    const std::optional<Outcome> overtaken = FinishTickSave(true);
    if (overtaken && overtaken->TellUser) {
        failing = false; // nobody is shown that failure: this save's own is the news
    }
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

bool TopicSaver::StartTickSave(const TopicArray& Topics) {
    if (!tickChanges || !MayWrite() || TickSaveRunning()) {
        return false;
    }
    // The table goes straight into the temporary file here, which takes
    // the window no longer than a copy of the table would and needs no
    // memory beyond the file's buffer; the wait for the disk, which is most
    // of a save's time, happens apart.
    auto job = std::make_unique<Background>();
    try {
        job->writer = std::make_unique<TopicFileWriter>(Topics, file);
    } catch (const std::exception& e) {
        job->Fail(e);
        job->done.store(true, std::memory_order_release);
    }
    if (job->writer) {
        Background* raw = job.get();
        try {
            job->thread = std::thread([raw] { raw->Write(); });
        } catch (const std::system_error&) {
            // No thread to be had (the process is at its limit): this one
            // save is finished here, and its outcome is taken as any other.
            job->Write();
        }
    }
    background = std::move(job);
    tickChanges = false; // changes from now on wait for the next save
    return true;
}

std::optional<TopicSaver::Outcome> TopicSaver::FinishTickSave(bool wait) {
    if (!background || (!wait && !background->done.load(std::memory_order_acquire))) {
        return std::nullopt;
    }
    if (background->thread.joinable()) {
        background->thread.join();
    }
    const std::unique_ptr<Background> job = std::move(background);
    if (job->failed) {
        tickChanges = true; // not on the disk: they wait for the next try
        return Judge(&job->error, Telling::Once);
    }
    return Judge(nullptr, Telling::Once);
}
