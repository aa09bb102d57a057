#include "topics/TopicSaver.h"

#include "topics/TopicFile.h"

#include <exception>

TopicSaver::TopicSaver(std::filesystem::path file) : file(std::move(file)) {}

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

TopicSaver::Outcome TopicSaver::Save(const TopicArray& Topics, Telling telling) {
    Outcome outcome;
    if (!MayWrite()) {
        return outcome;
    }
    try {
        SaveTopics(Topics, file);
    } catch (const std::exception& e) {
        outcome.Done = Result::Failed;
        outcome.Error = e.what();
        outcome.TellUser = telling == Telling::Always || (telling == Telling::Once && !failing);
        failing = failing || outcome.TellUser;
        return outcome;
    }
    // The whole table went out, tick changes included; a new failure is news.
    tickChanges = false;
    failing = false;
    outcome.Done = Result::Saved;
    return outcome;
}

TopicSaver::Outcome TopicSaver::SaveTickChanges(const TopicArray& Topics) {
    if (!tickChanges) {
        return {};
    }
    return Save(Topics);
}
