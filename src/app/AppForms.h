#pragma once

#include "platform/KeyValueStore.h"
#include "platform/StartupEntry.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <filesystem>
#include <memory>

class Monitor;
class MonitorRun;
class AlertCenter;
class DesktopAlert;
class TAboutFrm;
class TMainFrm;
class TSetupFrm;
class TrayNotifier;

// The program's windows for the whole run, created once in the order
// MainFrm (with its tray icon and its topic dialog AddEditFrm), SetupFrm,
// AboutFrm, and wired to each other. The Config dialog and the about box
// are made when first needed (most runs never open them, and made at start
// they kept about 1.3 MB resident): SetupFrm and AboutFrm stay null until
// then.
class AppForms : public QObject {
    Q_OBJECT
public:
    struct Places {
        std::filesystem::path DataFile; // the topic file
        QString StoreLocation;          // empty: the program's own settings store
        QString StartupLocation;        // empty: the program's own start-at-login entry
        QString CommandLineUrl;         // offered as a new topic at the first showing
        // How long the tick's changes wait before they are written.
        std::chrono::milliseconds TickSaveWait{std::chrono::minutes(1)};
    };
    explicit AppForms(const Places& places, QObject* parent = nullptr);
    ~AppForms() override;

    // The message loop starts by showing the main window; its first showing
    // runs the start-up steps.
    void Show();
    // Writes the settings and the topic table now, the program going on
    // (what a session manager's commit asks for). Errors are swallowed.
    void SaveNow();
    // Ends the run from outside (a signal, the session's end): closes the
    // main window as "Exit" does, which saves everything. Nobody may be there
    // to answer a box, so a failed save goes to the error output instead.
    void Exit();
    // True once the main window has closed and its close has run.
    bool IsClosed() const;

    KeyValueStore Store;
    StartupEntry Startup;
    // The topics, the workers, the tick and the saving; the windows show it.
    Monitor* Engine = nullptr;
    // The start-up steps and the saves at the end, which the main window's
    // handlers call.
    std::unique_ptr<MonitorRun> Run;
    TMainFrm* MainFrm = nullptr;
    TrayNotifier* Tray = nullptr;
    TSetupFrm* SetupFrm = nullptr;
    TAboutFrm* AboutFrm = nullptr;
    // What happens when topics turn new: sound, blinking, bubble.
    AlertCenter* Alerts = nullptr;
    DesktopAlert* Alert = nullptr; // the bubble, which Alerts owns

Q_SIGNALS:
    void Closed();

private:
    // Make the window on its first use, as it would have stood since start.
    void MakeSetupFrm();
    void MakeAboutFrm();

    bool closed = false;
};
