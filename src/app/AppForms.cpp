#include "app/AppForms.h"

#include "engine/Monitor.h"
#include "engine/MonitorRun.h"
#include "settings/Settings.h"
#include "ui/AlertCenter.h"
#include "ui/DesktopAlert.h"
#include "ui/TAboutFrm.h"
#include "ui/TMainFrm.h"
#include "ui/TSetupFrm.h"
#include "ui/TrayNotifier.h"

#include <QTimer>

AppForms::AppForms(const Places& places, QObject* parent)
    : QObject(parent), Store(places.StoreLocation), Startup(places.StartupLocation) {
    MonitorOptions options;
    options.DataFile = places.DataFile;
    options.TickSaveWait = places.TickSaveWait;
    Engine = new Monitor(options, this);
    Run = std::make_unique<MonitorRun>(*Engine, &Store, places.CommandLineUrl);
    MainFrmEnv env;
    env.Startup = &Startup;
    env.MakeSetupFrm = [this] { MakeSetupFrm(); };
    env.MakeAboutFrm = [this] { MakeAboutFrm(); };
    MainFrm = new TMainFrm(*Engine, *Run, env);

    TrayNotifier::Parts parts;
    parts.MainWindow = MainFrm;
    parts.Engine = Engine;
    parts.CheckItnow1Click = [this] { MainFrm->CheckItnow1Click(); };
    parts.Exit1Click = [this] { MainFrm->close1Click(); };
    Tray = new TrayNotifier(parts, MainFrm);

    // The desktop notification beside the tray's alert. It reaches the
    // session bus only when it first has something to show.
    DesktopAlert::Parts alertParts;
    alertParts.Topics = &Engine->Topics();
    alertParts.Enabled = [this] { return Engine->Settings().DesktopNotify; };
    alertParts.OpenTopic = [this](int index) { MainFrm->OpenTopicAt(index); };
    alertParts.ShowMainWindow = [this] { Tray->Restore1Click(); };
    alertParts.Change = [this](int index) { return Engine->Change(index); };
    alertParts.ShowChanges = [this](int index) { MainFrm->ShowChanges(index); };
    Alert = new DesktopAlert(alertParts);
    AlertCenter::Parts alerts;
    alerts.Engine = Engine;
    alerts.Tray = Tray;
    alerts.Bubble = Alert;
    alerts.MessageParent = MainFrm;
    Alerts = new AlertCenter(alerts, this);

    MainFrm->SetTray(Tray);

    connect(MainFrm, &TMainFrm::Closed, this, [this] {
        closed = true;
        Alerts->ProgramEnding();
        Q_EMIT Closed();
    });
}

void AppForms::MakeSetupFrm() {
    if (SetupFrm != nullptr) {
        return;
    }
    SetupFrm = new TSetupFrm(*Tray, MainFrm);
    SetupFrm->OnAccepted = [this] {
        const SetupValues values = SetupFrm->Values();
        UpdateStartupEntry(values, Startup);
        SaveSettings(Store, values);
        // What the user confirmed works from now on, not from the next start.
        ApplySetupValues(values, Engine->Settings());
    };
    SetupFrm->ShowSampleNotification = [this] { Alert->ShowSample(); };
    // The values loaded at start (before the start, the dialog's defaults,
    // which the start then replaces through the main window). The dialog's
    // timer that fires once two seconds after its making ends only a blink
    // its own "test" started, so a late making changes nothing there.
    SetupFrm->SetValues(Run->LoadedValues());
    MainFrm->SetSetupFrm(SetupFrm);
}

void AppForms::MakeAboutFrm() {
    if (AboutFrm == nullptr) {
        AboutFrm = new TAboutFrm(MainFrm);
        MainFrm->SetAboutFrm(AboutFrm);
    }
}

AppForms::~AppForms() {
    // The alert reaches into the windows, and the Config dialog refers to
    // the tray icon: they go first.
    delete Alerts;
    delete AboutFrm;
    delete SetupFrm;
    delete Tray;
    delete MainFrm;
}

void AppForms::Show() {
    MainFrm->show();
}

void AppForms::SaveNow() {
    if (closed) {
        return;
    }
    Run->SaveNow(MainFrm->SettingsToSave());
}

void AppForms::Exit() {
    if (!closed) {
        MainFrm->CloseFromOutside();
    }
}

bool AppForms::IsClosed() const {
    return closed;
}
