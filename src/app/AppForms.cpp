#include "app/AppForms.h"

#include "engine/Monitor.h"
#include "settings/Settings.h"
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
    MainFrmEnv env;
    env.Store = &Store;
    env.Startup = &Startup;
    env.CommandLineUrl = places.CommandLineUrl;
    MainFrm = new TMainFrm(*Engine, env);

    TrayNotifier::Parts parts;
    parts.MainWindow = MainFrm;
    parts.Engine = Engine;
    parts.Settings = &Engine->Settings();
    parts.ListenBtnClick = [this] {
        if (SetupFrm != nullptr) {
            SetupFrm->ListenBtnClick();
        }
    };
    parts.CheckItnow1Click = [this] { MainFrm->CheckItnow1Click(); };
    parts.Exit1Click = [this] { MainFrm->close1Click(); };
    Tray = new TrayNotifier(parts, MainFrm);

    SetupFrm = new TSetupFrm(*Tray, MainFrm);
    SetupFrm->OnAccepted = [this] {
        const SetupValues values = SetupFrm->Values();
        UpdateStartupEntry(values, Startup);
        SaveSettings(Store, values);
        // What the user confirmed works from now on, not from the next start.
        ApplySetupValues(values, Engine->Settings());
    };
    AboutFrm = new TAboutFrm(MainFrm);

    MainFrm->SetSetupFrm(SetupFrm);
    MainFrm->SetTray(Tray);
    MainFrm->SetAboutFrm(AboutFrm);

    connect(MainFrm, &TMainFrm::Closed, this, [this] {
        closed = true;
        Q_EMIT Closed();
    });
}

AppForms::~AppForms() {
    // The Config dialog refers to the tray icon: it goes first.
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
    SaveSettings(Store, MainFrm->SettingsToSave());
    // No message: there may be no display left to show it on. The save at
    // exit tries again and reports.
    Engine->SaveTopics(TopicSaver::Telling::Never);
}

void AppForms::Exit() {
    if (!closed) {
        MainFrm->EndedFromOutside = true;
        MainFrm->close1Click();
    }
}

bool AppForms::IsClosed() const {
    return closed;
}
