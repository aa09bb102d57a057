#pragma once

#include "change/TopicChange.h"
#include "engine/ChangeTracker.h"
#include "monitor/CheckScheduler.h"
#include "monitor/WorkerSlots.h"
#include "settings/Settings.h"
#include "topics/TopicOptions.h"
#include "topics/TopicSaver.h"
#include "topics/TopicTable.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTimer;

// A topic to append, with what the user set for it.
struct NewTopic {
    std::string Name;
    std::string Description;
    std::string Url;
    TopicOptions Options;
};

// What the monitor is made with.
struct MonitorOptions {
    std::filesystem::path DataFile; // the topic file; empty: topics are not kept
    WorkerOptions Workers;
    // How long changes made by the tick (states, page texts) may wait before
    // they are written; commands are written at once.
    std::chrono::milliseconds TickSaveWait{std::chrono::minutes(1)};
    // How long the HTML parser stays loaded after the last changed page.
    std::chrono::milliseconds ParserLinger{std::chrono::seconds(10)};
};

// The monitor without a window: the topic table, the six worker slots, the
// check scheduler with its 500 ms tick Timer1 (whose running is the run or
// pause state), the settings the run uses, and the saving of the table. A
// front end gives it commands through its methods and hears what changed
// through its signals; it needs the Qt event loop for its timers and nothing
// else.
class Monitor : public QObject {
    Q_OBJECT
public:
    explicit Monitor(MonitorOptions options = {}, QObject* parent = nullptr);
    ~Monitor() override;

    // The table. A topic's position is its identity; only DeleteTopic moves
    // positions. Writing to it directly is for loading and tests: commands
    // go through the methods below, which also tell and save.
    TopicArray& Topics() { return topics; }
    const TopicArray& Topics() const { return topics; }
    AppSettings& Settings() { return settings; }
    const AppSettings& Settings() const { return settings; }
    WorkerSlots& Workers() { return workers; }
    TopicSaver& Saver() { return saver; }
    ChangeTracker& Changes() { return *changes; }

    // Reads the data file, the first time only (see TopicSaver::Load).
    const DataFileLoad& LoadTopics();

    // ---- commands on topics; each is written to the data file at once ----

    // Appends a topic; TopicAdded comes before its state is shown.
    void AddTopic(const std::string& name, const std::string& description, const std::string& url,
                  const TopicOptions& topicOptions = {});
    // Appends the topics in order (an import) and writes the table once.
    void AddTopics(std::vector<NewTopic> added);
    // Without options the topic keeps its own. Changed rules take effect
    // from the topic's next check on; one that is under way ends by the
    // rules it started with.
    void EditTopic(int index, const std::string& name, const std::string& description,
                   const std::string& url, const std::optional<TopicOptions>& topicOptions = {});
    // What the user set for the topic; defaults when nothing.
    TopicOptions Options(int index) const;
    // Removes the topic with the tick stopped and the workers freed, since
    // positions behind it move down; a paused monitor stays paused.
    void DeleteTopic(int index);
    // The user opened the topic's page: it is read now.
    void OpenTopic(int index);
    void MarkRead(int index);
    // Makes one topic, or every topic, due at the next tick.
    void CheckTopic(int index);
    void CheckAll();

    // ---- what changed ----

    // What changed in the topic's page since the user last saw it, computed
    // off this thread after the check that found the change (and again when
    // it is (re)made: TopicChangeReady). nullptr when there is nothing to
    // show: the topic is read, its text is not known yet, or only markup
    // changed. The pointer stays valid until the next TopicChangeReady of the
    // topic or a command on it; hold a copy of the shared pointer from
    // SharedChange to keep it longer.
    const TopicChange* Change(int index) const;
    std::shared_ptr<const TopicChange> SharedChange(int index) const;

    // ---- run and pause: whether Timer1 runs ----
    void Run();
    void Pause();
    bool IsRunning() const;

    // The state rule: with keepNew a new topic stays new (the answer is then
    // true); otherwise `state` is stored. Tells TopicStateChanged either way;
    // true when the topic is new after the call.
    bool ShowTopicState(int index, uint8_t state, bool keepNew);

    // The tick (Timer1's handler).
    void Timer1Timer();

    // ---- saving ----
    // Writes the table now, after a command changed it; a failure is told
    // (SaveFailed) once, not at every command of a run that keeps failing.
    void SaveTopicsNow();
    // Writes the table, telling a failure only as `telling` says; for the
    // session's save and the exit.
    TopicSaver::Outcome SaveTopics(TopicSaver::Telling telling);
    // Something the data file keeps was changed by the tick: written within
    // the wait, and at most once per wait.
    void TickChanged();
    // Starts writing what the tick changed, at the end of the wait.
    void TickSaveTimerTimer();
    // Takes the outcome of that save once it has ended.
    void TickSaveFinished();
    bool TickSaveWaiting() const;
    bool TickSaveRunning() const { return saver.TickSaveRunning(); }

    // The end of the run: the tick and the tick's saves stop and the workers
    // are freed; nothing is dispatched any more. Then SaveTopics(Always).
    void Stop();

Q_SIGNALS:
    // The topic's state was set (or kept) by the state rule: show it.
    void TopicStateChanged(int index);
    // A worker took the topic (fetching true) or was harvested (false).
    void TopicFetching(int index, bool fetching);
    // At the end of a tick in which topics came out new, with those topics,
    // once per tick.
    void TopicsTurnedNew(const QList<int>& indexes);
    // The table grew by one topic at `index`.
    void TopicAdded(int index);
    // The table grew by `count` topics at once from `first` on (AddTopics
    // with more than one); their states are shown with them.
    void TopicsAdded(int first, int count);
    // The topic's name, description or address changed.
    void TopicEdited(int index);
    // Positions moved (a delete): every topic's button is to be made anew.
    void TopicsRebuilt();
    // The user opened the topic.
    void TopicOpened(int index);
    // A save failed and the user should hear of it now; the text names the
    // file and the reason.
    void SaveFailed(const std::string& error);
    // Run or pause was given.
    void RunningChanged(bool running);
    // An error escaped the tick; the tick goes on.
    void TickFailed(const std::string& error);
    // The topic's change was (re)computed or emptied (read): Change(index)
    // tells what it is now.
    void TopicChangeReady(int index);

private:
    SchedulerHooks Hooks();
    void ReportSave(const TopicSaver::Outcome& outcome);
    // Writes the side file of seen texts with the data file's save.
    void SaveSeenTexts();
    // Takes the options the side file kept for the loaded topics.
    void TakeOptions(const std::vector<std::string>& kept);
    bool Holds(int index) const { return index >= 0 && size_t(index) < topics.size(); }

    MonitorOptions options;
    TopicArray topics;
    AppSettings settings;
    WorkerSlots workers;
    CheckScheduler scheduler;
    // Loads the data file once, and decides when and whether the table is
    // written: after each command, a minute after the tick changed it, and at
    // close.
    TopicSaver saver;
    QTimer* timer1 = nullptr;
    QTimer* tickSaveTimer = nullptr; // the wait before the tick's changes are written
    QTimer* tickSavePoll = nullptr;  // watches the tick's save while it runs
    QList<int> turnedNew;            // in the tick under way
    // The texts the user last saw and the changes since; beside the table.
    ChangeTracker* changes = nullptr;
};
