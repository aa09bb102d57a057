/*
 * Keeps for each topic the text the user last saw and the newest one, and works out the change
 * between them on a job thread. A fetched body goes from Fetched through Submit to a job that
 * makes, packs and compares the readable text; the timer's Collect then hands the result to Apply,
 * which decides whether it still fits. Records line up with the topic table by position, but
 * results find theirs by serial, since positions can shift while a job runs. Load and Save carry
 * the texts and options through a side file, written on a queue of its own.
 */
#include "engine/ChangeTracker.h"

#include "change/HtmlLibrary.h"
#include "change/ReadableText.h"
#include "change/TextDiff.h"

#include <QTimer>
#include <QtGlobal>

#include <exception>
#include <utility>

namespace {

// A change worth showing: texts on both sides that differ. `currentText`
// is the current text unpacked when it is at hand already.
std::shared_ptr<const TopicChange> Compare(const std::shared_ptr<const PackedText>& seen,
                                           const std::shared_ptr<const PackedText>& current,
                                           std::shared_ptr<const std::string> currentText = {}) {
    if (!seen || !current || *seen == *current) {
        return nullptr;
    }
    // Submit's job passes the text it has just made, so only the seen one is unpacked; SubmitDiff
    // has packed texts alone.
    if (!currentText) {
        currentText = current->UnpackShared();
    }
    return std::make_shared<const TopicChange>(
        TextDiff::Compare(seen->UnpackShared(), std::move(currentText)));
}

} // namespace

ChangeTracker::ChangeTracker(const TopicArray& table, QObject* parent,
                             std::chrono::milliseconds parserLinger)
    : QObject(parent), topics(table), jobs(parserLinger, [this] { html.reset(); }) {
    // One job thread: the page texts of a burst of changes are made one
    // after the other, never all at once. Its results are polled, as the
    // tick's save is: nothing but standard locks crosses the threads.
    collectTimer = new QTimer(this);
    collectTimer->setInterval(50);
    connect(collectTimer, &QTimer::timeout, this, &ChangeTracker::Collect);
}

ChangeTracker::~ChangeTracker() {
    // Jobs use this object's members, so none may outlive it. Dropping the waiting ones first
    // keeps the wait short.
    jobs.Clear();
    jobs.WaitIdle();
    WaitForSaves();
}

void ChangeTracker::Stop() {
    jobs.Clear();
    jobs.WaitIdle();
    // What was finished still counts (the exit's save writes it); the jobs
    // dropped never report.
    Collect();
    // Dropped jobs were counted when posted but never reach Collect; without this Busy would stay
    // true.
    outstanding = 0;
    collectTimer->stop();
}

bool ChangeTracker::Busy() const {
    return outstanding > 0;
}

// Matches the number of records to the table by cutting or adding at the end only. A removal
// further up must go through Removed, or later topics get their neighbour's texts.
void ChangeTracker::Sync() const {
    if (texts.size() > topics.size()) {
        texts.resize(topics.size());
    }
    while (texts.size() < topics.size()) {
        TopicTexts added;
        added.Serial = nextSerial++;
        texts.push_back(std::move(added));
    }
}

ChangeTracker::TopicTexts* ChangeTracker::Texts(int index) {
    Sync();
    if (index < 0 || static_cast<size_t>(index) >= texts.size()) {
        return nullptr;
    }
    return &texts[static_cast<size_t>(index)];
}

// Gives -1 for a serial that Edited replaced or whose record was erased, which is how Apply
// recognises a result that came too late.
int ChangeTracker::IndexOf(uint64_t serial) const {
    Sync();
    for (size_t i = 0; i < texts.size(); ++i) {
        if (texts[i].Serial == serial) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::shared_ptr<const TopicChange> ChangeTracker::Change(int index) const {
    Sync();
    if (index < 0 || static_cast<size_t>(index) >= texts.size()) {
        return nullptr;
    }
    const std::shared_ptr<const TopicChange>& change = texts[static_cast<size_t>(index)].Change;
    // A comparison may have found only Same pieces; that counts as no change for callers.
    return change && change->HasChanges() ? change : nullptr;
}

void ChangeTracker::Edited(int index) {
    TopicTexts* t = Texts(index);
    if (t == nullptr) {
        return;
    }
    // Another address is another page: what was seen of the old one
    // compares with nothing. Results under way are dropped by the serial.
    const bool hadChange = t->Change != nullptr;
    *t = TopicTexts{};
    // Jobs under way still carry the old serial. If it were kept, Apply would store the old page's
    // text under the new address.
    t->Serial = nextSerial++;
    if (hadChange) {
        Q_EMIT ChangeReady(index);
    }
}

void ChangeTracker::Removed(int index) {
    // Called after the table lost the topic: the texts still hold it.
    if (index >= 0 && static_cast<size_t>(index) < texts.size()) {
        // Erasing at the topic's own position must come before Sync. With topics 0 to 4 and topic
        // 1 deleted, Sync alone would drop record 4 and leave topics 1 to 3 with the wrong texts.
        texts.erase(texts.begin() + index);
    }
    Sync();
}

void ChangeTracker::Read(int index) {
    TopicTexts* t = Texts(index);
    if (t == nullptr) {
        return;
    }
    if (t->Current) {
        // Both now point at the same text. Apply notices by the changed Seen pointer that a result
        // under way was compared with an older one.
        t->Seen = t->Current;
    }
    if (t->Change) {
        t->Change.reset();
        Q_EMIT ChangeReady(index);
    }
}

void ChangeTracker::Fetched(int index, bool changed, std::string& body,
                            const std::string& contentType) {
    TopicTexts* t = Texts(index);
    if (t == nullptr) {
        return;
    }
    // The one test an unchanged check pays for.
    if (!changed && t->Current && !t->Stale) {
        return;
    }
    // Only an unchanged page is skipped here; a changed one is submitted even while an earlier job
    // is pending.
    if (!changed && t->Pending > 0) {
        return; // its text is being made already
    }
    if (queuedBytes->load() + body.size() > MaxQueuedBytes) {
        // Without this mark a later check that finds the page unchanged would return at the first
        // test, and the text would stay old. The body is not moved from here.
        t->Stale = true;
        qInfo("What changed: too many pages waiting, topic %d waits for its next check", index);
        return;
    }
    t->Stale = false;
    Submit(index, std::move(body), contentType);
}

void ChangeTracker::Submit(int index, std::string body, std::string contentType) {
    TopicTexts& t = texts[static_cast<size_t>(index)];
    Result base;
    base.Serial = t.Serial;
    base.ForLength = topics[static_cast<size_t>(index)].LastLength;
    // The job gets its own reference to the seen text and never touches the records, which
    // therefore need no lock.
    base.Seen = t.Seen;
    ++t.Pending;
    const size_t size = body.size();
    *queuedBytes += size;
    ++outstanding;
    collectTimer->start();
    jobs.Post([this, queued = queuedBytes, size, base = std::move(base), body = std::move(body),
               contentType = std::move(contentType)]() mutable {
        Result result = std::move(base);
        try {
            if (!html) {
                html = HtmlLibrary::Hold();
            }
            ReadablePage page = ReadableText::MakeAndRelease(std::move(body), contentType);
            auto current = std::make_shared<const std::string>(std::move(page.Text));
            result.Current = PackedText::Pack(*current);
            result.Change = Compare(result.Seen, result.Current, std::move(current));
        } catch (const std::bad_alloc&) {
            // A result without a text is still delivered, so that the pending counts go down;
            // Apply then marks the topic stale.
            result.Current.reset(); // out of memory: no text this time
            result.Change.reset();
        } catch (const std::exception& e) {
            // The exchange lets only the first such failure warn, not every page after it.
            if (!parserMissingTold.exchange(true)) {
                qWarning("What changed: no readable texts: %s", e.what());
            }
            result.Current.reset();
            result.Change.reset();
        }
        *queued -= size;
        Deliver(std::move(result));
    });
}

void ChangeTracker::Deliver(Result result) {
    // Runs on the job thread; the tracker waits for it before it goes.
    std::lock_guard guard(doneLock);
    done.push_back(std::move(result));
}

void ChangeTracker::Collect() {
    std::vector<Result> results;
    {
        std::lock_guard guard(doneLock);
        // Swapping keeps the lock short: results are applied without it, while the job thread can
        // deliver more.
        results.swap(done);
    }
    outstanding -= static_cast<int>(results.size());
    for (const Result& result : results) {
        Apply(result);
    }
    // Tested after Apply, which may post another comparison: with one job outstanding the count
    // goes 1, 0, 1, and the timer keeps running for the new one.
    if (outstanding <= 0) {
        outstanding = 0;
        collectTimer->stop();
    }
}

// Compares two texts already held, so no page is parsed and nothing is added to the queued bytes.
void ChangeTracker::SubmitDiff(int index) {
    TopicTexts& t = texts[static_cast<size_t>(index)];
    Result base;
    base.Serial = t.Serial;
    base.ForLength = t.ForLength;
    base.Seen = t.Seen;
    base.Current = t.Current;
    base.DiffOnly = true;
    ++t.Pending;
    ++outstanding;
    collectTimer->start();
    jobs.Post([this, base = std::move(base)]() mutable {
        Result result = std::move(base);
        try {
            result.Change = Compare(result.Seen, result.Current);
        } catch (const std::exception&) {
            // The current text stays in the result, so Apply accepts it and the topic merely has
            // no change to show.
            result.Change.reset();
        }
        Deliver(std::move(result));
    });
}

void ChangeTracker::Apply(const Result& result) {
    const int index = IndexOf(result.Serial);
    if (index < 0) {
        return; // the topic was deleted or edited meanwhile
    }
    TopicTexts& t = texts[static_cast<size_t>(index)];
    t.Pending -= t.Pending > 0 ? 1 : 0;
    if (!result.Current) {
        t.Stale = true; // try again at the next check
        return;
    }
    if (result.DiffOnly && result.Current != t.Current) {
        return; // a newer text came meanwhile and brought its own change
    }
    // The new text replaces this topic's current one, so that one is left out of the sum. With a
    // limit of 100, other topics at 60, seen 10, old current 20 and new 25, the sum is 95 and
    // fits.
    if (!result.DiffOnly && HeldBytes(index) + result.Current->Size() > MaxHeldBytes) {
        qInfo("What changed: no room for the text of topic %d; all texts together keep at most "
              "%zu MiB",
              index, MaxHeldBytes >> 20);
        return;
    }
    t.Current = result.Current;
    t.ForLength = result.ForLength;
    // The state is looked up now, not when the job was posted, so a topic read in between is
    // treated as read.
    const bool isNew = topics[static_cast<size_t>(index)].State == tsNew;
    if (!isNew || !t.Seen) {
        // Read meanwhile, or the first text: this is what the user saw.
        const bool hadChange = t.Change != nullptr;
        t.Seen = t.Current;
        t.Change.reset();
        if (hadChange) {
            Q_EMIT ChangeReady(index);
        }
        return;
    }
    // Pointers are compared, not contents. Say a job took A as seen, the user then read B, and the
    // page changed to C: the result holds A to C, but B to C is wanted.
    if (result.Seen != t.Seen) {
        // Read and changed again while this was made: compare anew.
        SubmitDiff(index);
        return;
    }
    t.Change = result.Change;
    Q_EMIT ChangeReady(index);
}

size_t ChangeTracker::HeldBytes(int except) const {
    size_t held = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        const TopicTexts& t = texts[i];
        held += t.Seen ? t.Seen->Size() : 0;
        // A text shared by Seen and Current is counted once. `except` leaves out only that topic's
        // current text, not its seen one.
        if (t.Current && t.Current != t.Seen && static_cast<int>(i) != except) {
            held += t.Current->Size();
        }
    }
    return held;
}

std::vector<std::string> ChangeTracker::Load(const std::filesystem::path& sideFile) {
    SeenTextLoad load = SeenTextFile::Read(sideFile);
    loadNote = load.Note;
    if (!loadNote.empty()) {
        qInfo("What changed: %s %s; the changes and options of its topics are lost",
              sideFile.string().c_str(), loadNote.c_str());
    }
    std::vector<SeenTextEntry> attached = SeenTextFile::Attach(topics, std::move(load.Entries));
    Sync();
    // Options are taken for all topics before any text, so reaching the text limit below loses
    // none of them.
    std::vector<std::string> options(topics.size());
    for (size_t i = 0; i < options.size() && i < attached.size(); ++i) {
        options[i] = std::move(attached[i].Options);
    }
    size_t held = 0;
    for (size_t i = 0; i < texts.size() && i < attached.size(); ++i) {
        SeenTextEntry& entry = attached[i];
        if (!entry.Seen) {
            continue;
        }
        held += entry.Seen->size() + (entry.Current ? entry.Current->size() : 0);
        if (held > MaxHeldBytes) {
            qInfo("What changed: %s holds more text than is kept; the rest is left out",
                  sideFile.string().c_str());
            break;
        }
        TopicTexts& t = texts[i];
        t.Seen = PackedText::Pack(*entry.Seen);
        // Save leaves out a current text equal to the seen one. For a topic still marked new it
        // stays null, so that even an unchanged check makes it again.
        t.Current = entry.Current ? PackedText::Pack(*entry.Current)
                                  : (topics[i].State == tsNew ? nullptr : t.Seen);
        entry.Seen.reset();
        entry.Current.reset();
        t.ForLength = entry.ForLength;
        // The file holds texts, not changes, so the change is worked out anew.
        if (t.Current && t.Current != t.Seen) {
            SubmitDiff(static_cast<int>(i));
        }
    }
    return options;
}

void ChangeTracker::Save(const std::filesystem::path& sideFile,
                         const std::filesystem::path& dataFile) {
    Sync();
    SaveOrder order;
    order.File = sideFile;
    order.Like = dataFile;
    for (size_t i = 0; i < texts.size(); ++i) {
        const TopicTexts& t = texts[i];
        const std::shared_ptr<const TopicRules>& rules = topics[i].Rules;
        // A topic with rules but no text yet still needs an entry, or its options would be lost.
        if (!t.Seen && !rules) {
            continue;
        }
        PackedEntry entry;
        entry.Key = SeenTextFile::KeyOf(topics[i]);
        entry.Position = static_cast<uint32_t>(i);
        entry.ForLength = t.ForLength;
        entry.Seen = t.Seen;
        if (t.Seen && t.Current && t.Current != t.Seen && !(*t.Current == *t.Seen)) {
            entry.Current = t.Current;
        }
        if (rules) {
            entry.Options = rules->Options().ToText();
        }
        order.Entries.push_back(std::move(entry));
    }
    std::lock_guard lock(saveLock);
    // A newer order replaces one not yet begun, so a run of saves writes only the latest state
    // waiting.
    pendingSave = std::move(order);
    if (!saveScheduled) {
        saveScheduled = true;
        saves.Post([this] { WriteSaves(); });
    }
}

void ChangeTracker::WriteSaves() {
    for (;;) {
        std::optional<SaveOrder> order;
        {
            std::lock_guard lock(saveLock);
            if (!pendingSave) {
                // Cleared under the lock that found no order: a Save coming later sees false and
                // posts a new job, an earlier one has its order picked up by this loop.
                saveScheduled = false;
                return;
            }
            order.swap(pendingSave);
        }
        try {
            const std::vector<PackedEntry>& entries = order->Entries;
            SeenTextFile::Write(
                order->File, entries.size(),
                [&entries](size_t i) {
                    const PackedEntry& packed = entries[i];
                    SeenTextEntry entry;
                    entry.Key = packed.Key;
                    entry.Position = packed.Position;
                    entry.ForLength = packed.ForLength;
                    // Unpacking happens here, entry by entry as the writer asks, which spares the
                    // thread that called Save.
                    entry.Seen = packed.Seen ? packed.Seen->UnpackShared() : nullptr;
                    entry.Current = packed.Current ? packed.Current->UnpackShared() : nullptr;
                    entry.Options = packed.Options;
                    return entry;
                },
                order->Like);
        } catch (const std::exception& e) {
            // A failed write is logged and the loop goes on, so a newer order still gets its turn.
            qInfo("What changed: %s", e.what());
        }
    }
}

void ChangeTracker::WaitForSaves() {
    saves.WaitIdle();
}
