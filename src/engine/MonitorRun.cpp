#include "engine/MonitorRun.h"

#include "engine/Monitor.h"
#include "topics/DataFileLoad.h"

#include <exception>
#include <stdexcept>

MonitorRun::MonitorRun(Monitor& monitor, KeyValueStore* settingsStore, QString url)
    : engine(monitor), store(settingsStore), commandLineUrl(std::move(url)) {}

void MonitorRun::Create() {
    engine.Workers().CreateWorkers();
    startupDone = false;
}

void MonitorRun::Start(const StartupSteps& steps) {
    if (startupDone)
        return;
    try {
        if (store) {
            LoadSettings(*store, engine.Settings(), loadedValues);
            if (steps.SettingsLoaded)
                steps.SettingsLoaded(loadedValues);
        }
        // Read once only; a damaged file keeps what could be read and does
        // not stop the start.
        const bool firstLoad = !engine.Saver().Loaded();
        const DataFileLoad& load = engine.LoadTopics();
        if (steps.TopicsLoaded)
            steps.TopicsLoaded(load, firstLoad);
        // The program may have been told to end while a step waited for
        // the user: then no later step runs, above all no further dialog.
        if (closed)
            return;
        if (!commandLineUrl.isEmpty() && steps.OfferUrl)
            steps.OfferUrl(commandLineUrl);
        if (closed)
            return;
        // As "Check all now!" does.
        if (engine.Settings().CheckAllAtStart)
            engine.CheckAll();
        startupDone = true;
    } catch (const std::exception&) {
        // A start-up step failed: the later ones do not run.
    }
}

void MonitorRun::Close(const SetupValues& settings) {
    closed = true;
    engine.Stop();
    if (store)
        SaveSettings(*store, settings);
    const TopicSaver::Outcome saved = engine.SaveTopics(TopicSaver::Telling::Always);
    if (saved.Done == TopicSaver::Result::Failed)
        throw std::runtime_error(saved.Error);
}

void MonitorRun::SaveNow(const SetupValues& settings) {
    if (store)
        SaveSettings(*store, settings);
    // No message: there may be no display left to show it on. The save at
    // close tries again and reports.
    engine.SaveTopics(TopicSaver::Telling::Never);
}
