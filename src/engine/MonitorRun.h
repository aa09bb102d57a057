#pragma once

#include "settings/Settings.h"

#include <QString>

#include <functional>

class KeyValueStore;
class Monitor;
struct DataFileLoad;

// What the front end adds to the start-up steps. Each is optional.
struct StartupSteps {
    // The settings were loaded; the Config dialog is to show these values.
    std::function<void(const SetupValues& loaded)> SettingsLoaded;
    // The topic file was read: the topics are to be shown, and when it was
    // read for the first time (`firstLoad`) the user hears how that went.
    std::function<void(const DataFileLoad& load, bool firstLoad)> TopicsLoaded;
    // Offers the command-line URL as a new topic; returns once the user
    // answered.
    std::function<void(const QString& url)> OfferUrl;
};

// The program's run around the monitor, from the main window's first showing
// to its close: the start-up steps (settings, topics, the command-line URL,
// the check of all topics at start) and the saving of settings and topics at
// the end. The window's handlers call it; it knows no widget.
class MonitorRun {
public:
    // `store` holds the settings; none: nothing is loaded or saved.
    MonitorRun(Monitor& monitor, KeyValueStore* store, QString commandLineUrl = {});

    // FormCreate's part: the six workers; start-up not done yet.
    void Create();
    // FormShow's steps, until they have all run once: settings, topics, the
    // command-line URL, then every topic due if the settings say so. An
    // error ends the steps silently; they run again at the next showing.
    void Start(const StartupSteps& steps = {});
    bool StartupDone() const { return startupDone; }

    // The Config dialog's values as loaded; written back at close when no
    // dialog holds them.
    const SetupValues& LoadedValues() const { return loadedValues; }
    KeyValueStore* Store() const { return store; }

    // FormClose's steps: the tick and the workers stop, then `settings` and
    // the topics are written. Throws when the topics could not be written;
    // the previous file then stays. Start-up steps still waiting for the
    // user run no further.
    void Close(const SetupValues& settings);
    bool Closed() const { return closed; }

    // Writes `settings` and the topics now, the program going on (the
    // session's commit). Errors are swallowed: the save at close reports.
    void SaveNow(const SetupValues& settings);

private:
    Monitor& engine;
    KeyValueStore* store;
    QString commandLineUrl;
    SetupValues loadedValues;
    bool startupDone = false;
    bool closed = false;
};
