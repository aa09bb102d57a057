#pragma once

#include "change/SeenTextFile.h"
#include "change/TopicChange.h"
#include "engine/JobThread.h"
#include "topics/PackedText.h"
#include "topics/TopicTable.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Keeps, beside the topic table, each topic's readable text as the user
// last saw it and as of its latest change, and the change between the two.
// Changed pages (and a topic's first page, its baseline) are turned into
// readable text and compared on a thread of its own, one job after the
// other; results come back to the table's thread, where a result for a
// topic that was deleted or edited meanwhile is dropped. Unchanged pages
// cost nothing here.
//
// The texts are kept in the side file beside the data file, written with
// the data file's saves on a thread of their own.
class QTimer;
namespace HtmlLibrary {
struct Functions;
}

class ChangeTracker : public QObject {
    Q_OBJECT
public:
    // Jobs' page bodies waiting in the queue may take at most this much
    // (two pages at the fetch's bound); past it a page is left for its
    // topic's next check. Making a text takes a moment, and a burst of
    // large changed pages must not all wait in memory at once.
    static constexpr size_t MaxQueuedBytes = size_t{16} << 20;
    // The texts of all topics together (seen, and current where it differs)
    // take at most as much as the stored page texts may: a text that would
    // pass it is not kept, and that topic shows no change this time.
    static constexpr size_t MaxHeldBytes = MaxKeptTextBytes;

    // `parserLinger`: how long the job thread, and with it the HTML parser,
    // stays after its last page (the parser is loaded again for the next).
    explicit ChangeTracker(const TopicArray& topics, QObject* parent = nullptr,
                           std::chrono::milliseconds parserLinger = std::chrono::seconds(10));
    // Drops the jobs not started and waits for the one under way and for
    // a save being written; their results are dropped.
    ~ChangeTracker() override;

    // ---- the table changed ----
    void Edited(int index);
    // The topic at `index` was removed from the table (just now).
    void Removed(int index);
    // The user read the topic: its current text is the seen one now.
    void Read(int index);

    // A check of the topic succeeded; `changed` when the change test found
    // a change or it was the topic's first text. Takes the body when it
    // needs it.
    void Fetched(int index, bool changed, std::string& body, const std::string& contentType);

    // The change to show for the topic; null when there is none.
    std::shared_ptr<const TopicChange> Change(int index) const;

    // ---- the side file ----
    // Reads it and attaches its entries to the loaded table; what was wrong
    // with it is logged and kept in LoadNote. Topics that are new get
    // their change computed again. The answer is, per topic of the table,
    // the options kept for it in their text form (empty: none).
    std::vector<std::string> Load(const std::filesystem::path& sideFile);
    const std::string& LoadNote() const { return loadNote; }
    // Writes the entries of the table as it is now, on the save thread;
    // a failure is logged only: it loses no more than "what changed".
    void Save(const std::filesystem::path& sideFile, const std::filesystem::path& dataFile);
    void WaitForSaves();
    // Ends the work: the jobs not started are dropped, the results of
    // those that ended are taken.
    void Stop();

    // For tests: whether jobs are out whose results were not taken.
    bool Busy() const;

Q_SIGNALS:
    // The topic's change was (re)computed or emptied.
    void ChangeReady(int index);

private:
    // The texts are held packed: they are read only when the page changes
    // and when they are saved. A change holds its two texts unpacked.
    struct TopicTexts {
        uint64_t Serial = 0; // who a job's result belongs to
        std::shared_ptr<const PackedText> Seen;
        std::shared_ptr<const PackedText> Current;
        int32_t ForLength = 0;
        std::shared_ptr<const TopicChange> Change;
        int Pending = 0;    // jobs queued or running for it
        bool Stale = false; // a change was not computed: do it at the next check
    };
    struct Result {
        uint64_t Serial = 0;
        int32_t ForLength = 0;
        std::shared_ptr<const PackedText> Seen; // what the change was made against
        std::shared_ptr<const PackedText> Current;
        std::shared_ptr<const TopicChange> Change;
        bool DiffOnly = false; // compared texts already known
    };

    // Makes the texts follow the table's length (tests and loading fill the
    // table directly).
    void Sync() const;
    TopicTexts* Texts(int index);
    int IndexOf(uint64_t serial) const;
    // What the texts take now, leaving out topic `except`'s current text.
    size_t HeldBytes(int except) const;
    void Submit(int index, std::string body, std::string contentType);
    void SubmitDiff(int index);
    void Deliver(Result result);
    // Takes the results the job thread left (polled while jobs are out).
    void Collect();
    void Apply(const Result& result);
    void WriteSaves();

    const TopicArray& topics;
    mutable std::vector<TopicTexts> texts;
    mutable uint64_t nextSerial = 1;
    std::string loadNote;

    std::shared_ptr<std::atomic<size_t>> queuedBytes = std::make_shared<std::atomic<size_t>>(0);
    std::mutex doneLock;
    std::vector<Result> done; // guarded by doneLock
    int outstanding = 0;      // jobs posted and not collected; this thread only
    QTimer* collectTimer = nullptr;
    // The HTML parser, held by the job thread while it has work (it is let
    // go with the thread when idle); declared before `jobs` to outlive it.
    std::shared_ptr<const HtmlLibrary::Functions> html;
    std::atomic<bool> parserMissingTold{false};
    JobThread jobs;

    JobThread saves;
    // A side file's entry as the tracker holds it; its texts are unpacked
    // one entry at a time while the file is written.
    struct PackedEntry {
        uint64_t Key = 0;
        uint32_t Position = 0;
        int32_t ForLength = 0;
        std::shared_ptr<const PackedText> Seen;
        std::shared_ptr<const PackedText> Current;
        std::string Options;
    };
    struct SaveOrder {
        std::filesystem::path File;
        std::filesystem::path Like;
        std::vector<PackedEntry> Entries;
    };
    std::mutex saveLock;
    std::optional<SaveOrder> pendingSave; // guarded by saveLock
    bool saveScheduled = false;           // guarded by saveLock
};
