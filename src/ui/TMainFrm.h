#pragma once

#include "monitor/CheckScheduler.h"
#include "monitor/WorkerSlots.h"
#include "settings/Settings.h"
#include "topics/TopicSaver.h"
#include "topics/TopicTable.h"
#include "ui/FormPlacement.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

class QAction;
class QMenu;
class QTimer;
class QToolButton;
class ClipPlayer;
class FlatTitlebar;
class KeyValueStore;
class StartupEntry;
class TAboutFrm;
class TAddEditFrm;
class TSetupFrm;
class TopicButton;
class TopicList;
class TrayNotifier;

// What the main window needs from the program around it.
struct MainFrmEnv {
    KeyValueStore* Store = nullptr;  // settings; none: nothing is loaded or saved
    StartupEntry* Startup = nullptr; // start-at-login entry (the Config dialog's OK writes it)
    std::filesystem::path DataFile;  // the topic file; empty: topics are not kept
    QString CommandLineUrl;          // offered as a new topic at the first showing
    WorkerOptions Workers;
    // How long changes made by the tick (states, page texts) may wait before
    // they are written; commands are written at once.
    std::chrono::milliseconds TickSaveWait{std::chrono::minutes(1)};
};

// The main window: a small always-on-top panel with its own title strip, the
// topics as a column of flat buttons, and a bottom bar with "Menu", add and
// exit. It owns the topic table, the six workers and the 500 ms tick, and
// every command on topics runs here.
class TMainFrm : public QWidget {
    Q_OBJECT
public:
    explicit TMainFrm(MainFrmEnv env, QWidget* parent = nullptr);
    ~TMainFrm() override;

    // The other windows; any may be null, and then the commands that need
    // it do nothing (pause and run then switch Timer1 directly).
    void SetSetupFrm(TSetupFrm* frm);
    void SetTray(TrayNotifier* tray);
    void SetAboutFrm(TAboutFrm* frm);

    // Start-up and shutdown.
    void FormCreate();
    void FormShow();
    void FormClose();
    void FormResize();
    // The Config dialog's values that a save writes now.
    SetupValues SettingsToSave() const;

    // Topic commands.
    void AddTopicBtnClick();
    void AddTopicForUrl(const QString& url);
    void OpenTopic(QObject* sender);
    void Checkit1Click();
    void Open1Click();
    void Edit1Click();
    void Delete1Click();
    void Setasread1Click();
    void Checkall1Click();
    void CheckItnow1Click();
    void ActionMenuPopup();

    // The window's own commands and the main menu.
    void FlatSpeedButton1Click(); // "Menu"
    void MainMenuPopup();
    void FlatSpeedButton3Click(); // Min
    void Min1Click();
    void close1Click();
    void FlatSpeedButton4Click(); // exit
    void Config1Click();
    void TrayEnableMenuClick();
    void TrayDisableMenuClick();
    void GotoPostwardensite1Click();
    void About1Click();
    void Help1Click();
    void MouseEnterSound();

    // The tick, with the list and the tray as the scheduler's hooks.
    void Timer1Timer();

    // Writes the table now, after a command changed it. A failure is shown
    // once, not at every command of a run that keeps failing.
    void SaveTopicsNow();
    // Starts writing what the tick changed, at the end of the wait.
    void TickSaveTimerTimer();
    // Takes the outcome of that save once it has ended.
    void TickSaveFinished();

    // The topic under the action menu, or -1.
    int PopupTopic() const;

    MainFrmEnv Env;
    TopicArray Topics;
    WorkerSlots Workers;
    CheckScheduler Scheduler;
    AppSettings Settings;
    // The Config dialog's values as loaded, written back at close when there
    // is no dialog to take them from.
    SetupValues LoadedValues;
    bool StartupDone = false;
    // The run is ended from outside (a signal, the session): the close asks
    // nothing and waits for no one.
    bool EndedFromOutside = false;
    // Loads the data file once, and decides when and whether the table is
    // written: after each command, a minute after the tick changed it, and at
    // close.
    TopicSaver Saver;
    int MinButtonGap = 0;

    QTimer* Timer1 = nullptr;
    QTimer* TickSaveTimer = nullptr; // the wait before the tick's changes are written
    FlatTitlebar* FlatTitlebar1 = nullptr;
    QToolButton* FlatSpeedButton3 = nullptr; // Min
    TopicList* ScrollBox1 = nullptr;
    QWidget* bottomPanel = nullptr;
    QToolButton* FlatSpeedButton1 = nullptr; // Menu
    QToolButton* AddTopicBtn = nullptr;
    QToolButton* FlatSpeedButton4 = nullptr; // exit
    QMenu* MainMenu = nullptr;
    QAction* Checkall1 = nullptr;
    QAction* Config1 = nullptr;
    QAction* RunMonitor1 = nullptr;
    QAction* PauseMonitor1 = nullptr;
    QAction* Min1 = nullptr;
    QAction* GotoPostwardensite1 = nullptr;
    QAction* About1 = nullptr;
    QAction* Help1 = nullptr;
    QAction* close1 = nullptr;
    QMenu* ActionMenu = nullptr;
    QAction* Checkit1 = nullptr;
    QAction* Open1 = nullptr;
    QAction* Edit1 = nullptr;
    QAction* Delete1 = nullptr;
    QAction* Setasread1 = nullptr;
    TAddEditFrm* AddEditFrm = nullptr;
    ClipPlayer* FlatSound1 = nullptr;
    FormPlacement FormStorage1;

    // The topic button the action menu was opened on.
    QPointer<TopicButton> ActionMenuPopupComponent;

    // Asks "Do you want delete <name> ?"; true for Yes. Tests may replace it.
    std::function<bool(const QString& question)> ConfirmDelete;

Q_SIGNALS:
    // The window was closed and FormClose has run.
    void Closed();

public:
    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void BuildControls();
    void LayoutChildren();
    void BuildMainMenu();
    void BuildActionMenu();
    SchedulerHooks Hooks();
    void ShowTopicMenu(TopicButton* button, const QPoint& globalPos);
    // Runs the topic dialog; true when it was confirmed.
    bool RunTopicDialog(const QString& name, const QString& description, const QString& url);
    void AddConfirmedTopic();
    void SetOnTop(bool onTop);
    void SnapToScreenEdges();
    void ShowError(const QString& text);
    void ReportSave(const TopicSaver::Outcome& outcome);
    // A handler wrapped so that an error it raises is shown, not thrown into
    // the event loop.
    void RunGuarded(const std::function<void()>& handler);
    std::function<void()> Guarded(void (TMainFrm::*handler)());

    QPointer<TSetupFrm> setupFrm;
    QPointer<TrayNotifier> tray;
    QPointer<TAboutFrm> aboutFrm;
    QTimer* snapTimer = nullptr;
    QTimer* tickSavePoll = nullptr; // watches the tick's save while it runs
    bool placedOnce = false;
    // Set once the window's close has run: the run is over.
    bool formClosed = false;
    // What the Config dialog showed when it opened, while it is open.
    std::optional<SetupValues> configShownWith;
};
