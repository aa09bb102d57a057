#include "engine/Monitor.h"

#include <QTimer>

#include <exception>
#include <optional>

Monitor::Monitor(MonitorOptions opts, QObject* parent)
    : QObject(parent), options(std::move(opts)), workers(options.Workers),
      scheduler(topics, workers, Hooks()), saver(options.DataFile) {
    timer1 = new QTimer(this);
    timer1->setObjectName(QStringLiteral("Timer1"));
    timer1->setInterval(TickMs);
    connect(timer1, &QTimer::timeout, this, &Monitor::Timer1Timer);

    tickSaveTimer = new QTimer(this);
    tickSaveTimer->setObjectName(QStringLiteral("TickSaveTimer"));
    tickSaveTimer->setSingleShot(true);
    tickSaveTimer->setInterval(options.TickSaveWait);
    connect(tickSaveTimer, &QTimer::timeout, this, &Monitor::TickSaveTimerTimer);
    tickSavePoll = new QTimer(this);
    tickSavePoll->setInterval(50);
    connect(tickSavePoll, &QTimer::timeout, this, &Monitor::TickSaveFinished);

    changes = new ChangeTracker(topics, this, options.ParserLinger);
    connect(changes, &ChangeTracker::ChangeReady, this, &Monitor::TopicChangeReady);

    // The monitor runs from its creation on.
    timer1->start();
}

Monitor::~Monitor() {
    // Its jobs end before the table they read goes.
    delete changes;
}

SchedulerHooks Monitor::Hooks() {
    SchedulerHooks hooks;
    hooks.CheckInterval = [this] { return settings.CheckInterval; };
    hooks.SetTopicFontColor = [this](int index, CaptionColour colour) {
        Q_EMIT TopicFetching(index, colour == CaptionColour::Red);
    };
    hooks.ShowTopicState = [this](int index, uint8_t state, bool keepNew) {
        return ShowTopicState(index, state, keepNew);
    };
    hooks.StoredFieldsChanged = [this] { TickChanged(); };
    hooks.TurnedNew = [this](int index) { turnedNew.append(index); };
    hooks.Notify = [this] { Q_EMIT TopicsTurnedNew(turnedNew); };
    hooks.PageFetched = [this](int index, bool changed, std::string& body,
                               const std::string& contentType) {
        changes->Fetched(index, changed, body, contentType);
    };
    return hooks;
}

const DataFileLoad& Monitor::LoadTopics() {
    const bool first = !saver.Loaded();
    const DataFileLoad& load = saver.Load(topics);
    if (first && !options.DataFile.empty()) {
        TakeOptions(changes->Load(SeenTextFile::Beside(options.DataFile)));
    }
    return load;
}

bool Monitor::ShowTopicState(int index, uint8_t state, bool keepNew) {
    const bool isNew = ApplyTopicState(topics, index, state, keepNew);
    if (Holds(index))
        Q_EMIT TopicStateChanged(index);
    return isNew;
}

// ---- the tick ----

void Monitor::Timer1Timer() {
    turnedNew.clear();
    try {
        scheduler.Timer1Timer();
    } catch (const std::exception& e) {
        Q_EMIT TickFailed(e.what());
    }
}

void Monitor::Run() {
    // Starting a running timer would restart its interval.
    if (timer1->isActive())
        return;
    timer1->start();
    Q_EMIT RunningChanged(true);
}

void Monitor::Pause() {
    // Fetches under way finish; the first tick after running again takes them.
    if (!timer1->isActive())
        return;
    timer1->stop();
    Q_EMIT RunningChanged(false);
}

bool Monitor::IsRunning() const {
    return timer1->isActive();
}

// ---- commands ----

void Monitor::AddTopic(const std::string& name, const std::string& description,
                       const std::string& url, const TopicOptions& topicOptions) {
    AddTopics({NewTopic{name, description, url, topicOptions}});
}

void Monitor::AddTopics(std::vector<NewTopic> added) {
    if (added.empty())
        return;
    const int first = int(topics.size());
    const int count = int(added.size());
    topics.reserve(topics.size() + added.size());
    for (NewTopic& topic : added) {
        ::AddTopic(topics, std::move(topic.Name), std::move(topic.Description),
                   std::move(topic.Url));
        topics.back().Rules = TopicRules::Make(topic.Options);
    }
    if (count == 1) {
        Q_EMIT TopicAdded(first);
        ShowTopicState(first, tsRead, true);
    } else {
        // One signal for an import: a window that made its buttons one by
        // one would take minutes for a hundred thousand.
        Q_EMIT TopicsAdded(first, count);
    }
    SaveTopicsNow();
}

void Monitor::EditTopic(int index, const std::string& name, const std::string& description,
                        const std::string& url, const std::optional<TopicOptions>& topicOptions) {
    if (!Holds(index))
        return;
    TopicTable& edited = topics[size_t(index)];
    // An edit that changes nothing keeps what the user saw of the page.
    if (edited.Name != name || edited.Description != description || edited.Url != url)
        changes->Edited(index);
    edited.Name = name;
    edited.Description = description;
    edited.Url = url;
    if (topicOptions && *topicOptions != Options(index)) {
        const TopicOptions was = Options(index);
        edited.Rules = TopicRules::Make(*topicOptions);
        // The stored text was filtered by the old rules.
        const bool filterChanged = was.IgnoreNumbers != topicOptions->IgnoreNumbers ||
                                   was.IgnorePattern != topicOptions->IgnorePattern ||
                                   was.PatternIsRegex != topicOptions->PatternIsRegex;
        if (filterChanged && edited.LastLength > 0)
            edited.RulesChanged = true;
    }
    Q_EMIT TopicEdited(index);
    SaveTopicsNow();
}

TopicOptions Monitor::Options(int index) const {
    if (!Holds(index) || !topics[size_t(index)].Rules)
        return {};
    return topics[size_t(index)].Rules->Options();
}

void Monitor::TakeOptions(const std::vector<std::string>& kept) {
    for (size_t i = 0; i < kept.size() && i < topics.size(); ++i) {
        if (kept[i].empty())
            continue;
        std::string why;
        const std::optional<TopicOptions> read = TopicOptions::FromText(kept[i], &why);
        if (!read) {
            qInfo("Topic %zu: its options cannot be used (%s); it is checked without them", i,
                  why.c_str());
            continue;
        }
        topics[i].Rules = TopicRules::Make(*read);
    }
}

void Monitor::DeleteTopic(int index) {
    if (!Holds(index))
        return;
    // Positions behind the topic move down: no tick and no worker may hold
    // one while that happens.
    const bool wasRunning = timer1->isActive();
    timer1->stop();
    workers.FreeWorkers();
    RemoveTopic(topics, index);
    changes->Removed(index);
    Q_EMIT TopicsRebuilt();
    workers.CreateWorkers();
    // A paused monitor stays paused: the tray's paused picture and the
    // menus' "R&un Monitor" go on telling the truth.
    if (wasRunning)
        timer1->start();
    SaveTopicsNow();
}

void Monitor::OpenTopic(int index) {
    if (!Holds(index))
        return;
    topics[size_t(index)].State = tsRead;
    changes->Read(index);
    ShowTopicState(index, tsRead, true);
    Q_EMIT TopicOpened(index);
    SaveTopicsNow();
}

void Monitor::MarkRead(int index) {
    if (!Holds(index))
        return;
    ShowTopicState(index, tsRead, false);
    changes->Read(index);
    SaveTopicsNow();
}

void Monitor::CheckTopic(int index) {
    CheckTopicNow(topics, index);
}

void Monitor::CheckAll() {
    CheckAllTopicsNow(topics);
}

// ---- what changed ----

const TopicChange* Monitor::Change(int index) const {
    return SharedChange(index).get();
}

std::shared_ptr<const TopicChange> Monitor::SharedChange(int index) const {
    return changes->Change(index);
}

void Monitor::SaveSeenTexts() {
    if (!options.DataFile.empty())
        changes->Save(SeenTextFile::Beside(options.DataFile), options.DataFile);
}

// ---- saving ----

void Monitor::ReportSave(const TopicSaver::Outcome& outcome) {
    if (outcome.Done == TopicSaver::Result::Failed && outcome.TellUser)
        Q_EMIT SaveFailed(outcome.Error);
}

void Monitor::SaveTopicsNow() {
    // The tick's changes go out with this save, and one under way is
    // waited for.
    tickSaveTimer->stop();
    tickSavePoll->stop();
    const TopicSaver::Outcome outcome = saver.Save(topics);
    if (outcome.Done == TopicSaver::Result::Saved)
        SaveSeenTexts();
    if (saver.HasTickChanges())
        tickSaveTimer->start(); // they did not: try again after the wait
    ReportSave(outcome);
}

TopicSaver::Outcome Monitor::SaveTopics(TopicSaver::Telling telling) {
    const TopicSaver::Outcome outcome = saver.Save(topics, telling);
    if (outcome.Done == TopicSaver::Result::Saved) {
        // The session's save and the exit's: written before the answer.
        SaveSeenTexts();
        changes->WaitForSaves();
    }
    return outcome;
}

void Monitor::TickChanged() {
    if (saver.TickChanged())
        tickSaveTimer->start();
}

void Monitor::TickSaveTimerTimer() {
    tickSaveTimer->stop(); // when called other than by the timer
    if (saver.StartTickSave(topics)) {
        SaveSeenTexts();
        tickSavePoll->start();
    }
}

void Monitor::TickSaveFinished() {
    const std::optional<TopicSaver::Outcome> outcome = saver.FinishTickSave(false);
    if (!outcome && saver.TickSaveRunning())
        return; // still writing
    tickSavePoll->stop();
    if (saver.HasTickChanges() && !tickSaveTimer->isActive())
        tickSaveTimer->start(); // changed meanwhile, or failed: one more wait
    if (outcome)
        ReportSave(*outcome);
}

bool Monitor::TickSaveWaiting() const {
    return tickSaveTimer->isActive();
}

void Monitor::Stop() {
    // Nothing may be dispatched once the workers are gone.
    timer1->stop();
    workers.FreeWorkers();
    tickSaveTimer->stop();
    tickSavePoll->stop();
    changes->Stop();
}
