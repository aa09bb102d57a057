#pragma once

#include "topics/DataFileLoad.h"
#include "topics/TopicTable.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

// When and whether the topic table goes to its data file. The owner of the
// table drives it: it loads through it once at start, saves through it after
// every command that changed the table, tells it about changes the tick made
// (and saves those when its one-minute wait is over), and saves at exit.
// Every save asks the one rule, MayWrite.
//
// A command's save is done before the command returns, so that nothing the
// user did can be lost. The tick's save writes the table into its temporary
// file at once and leaves the flush to the disk and the rename to a thread
// of its own: with many large pages a save takes a tenth of a second and
// more (most of it waiting for the disk), and it would otherwise hold up the
// window every minute. No copy of the table is made for it. A command's save waits for a tick's
// save still under way, so an older table never lands over a newer one.
class TopicSaver {
public:
    enum class Result {
        Saved,
        Skipped, // nothing to write, or MayWrite said no
        Failed,
    };
    // Who hears of a failure.
    enum class Telling {
        Once,   // the user, unless an earlier failure was told and no save succeeded since
        Always, // the user, whatever came before: the save at exit is the last chance
        Never,  // nobody (no window to tell it in); a later failure is still told
    };
    struct Outcome {
        Result Done = Result::Skipped;
        std::string Error; // for Failed: names the file and the reason
        // For Failed: the user should hear of it now (see Telling).
        bool TellUser = false;
    };

    explicit TopicSaver(std::filesystem::path file);
    ~TopicSaver();
    TopicSaver(const TopicSaver&) = delete;
    TopicSaver& operator=(const TopicSaver&) = delete;

    const std::filesystem::path& File() const { return file; }

    // Reads the data file into `Topics`, the first time only; later calls
    // change nothing and give the first result.
    const DataFileLoad& Load(TopicArray& Topics);
    const std::optional<DataFileLoad>& Loaded() const { return loaded; }

    // The one rule: the table may be written once it was loaded, and never
    // over a file that could not be read or a damaged one that could not be
    // copied aside. No data file: nothing is ever written.
    bool MayWrite() const;

    // The tick changed something the file stores. True when this is the
    // first change since the last save: the caller then starts its wait.
    bool TickChanged();
    bool HasTickChanges() const { return tickChanges; }

    // Writes the table now: after a command, at exit, or when the session
    // asks for it.
    Outcome Save(const TopicArray& Topics, Telling telling = Telling::Once);
    // The end of the wait: when the tick changed the table, writes it to the
    // temporary file here and finishes the save on a thread of its own. True when a save was
    // started; its outcome comes from FinishTickSave.
    bool StartTickSave(const TopicArray& Topics);
    bool TickSaveRunning() const { return background != nullptr; }
    // The outcome of the tick's save once it has ended (waiting for the end
    // when `wait`); nothing while it runs or when none was started.
    std::optional<Outcome> FinishTickSave(bool wait);

    // True while saves keep failing after one was told to the user.
    bool Failing() const { return failing; }

private:
    struct Background;
    Outcome Judge(const std::string* error, Telling telling);

    std::filesystem::path file;
    std::unique_ptr<Background> background;
    std::optional<DataFileLoad> loaded;
    bool tickChanges = false;
    bool failing = false;
};
