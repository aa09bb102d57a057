#pragma once

#include "settings/Settings.h"
#include "topics/TopicOptions.h"
#include "ui/FormPlacement.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QAction;
class QMenu;
class QTimer;
class QToolButton;
class ChangeWindow;
class ClipPlayer;
class FlatTitlebar;
class MappedPlacement;
class Monitor;
class MonitorRun;
class StartupEntry;
class TAboutFrm;
class TAddEditFrm;
class TSetupFrm;
class TopicButton;
class TopicList;
class TrayNotifier;

// What the main window needs from the program around it.
struct MainFrmEnv {
    StartupEntry* Startup = nullptr; // start-at-login entry (the Config dialog's OK writes it)
    // Make the Config dialog and the about box when they are first asked
    // for, handing them over through SetSetupFrm and SetAboutFrm; either may
    // be empty.
    std::function<void()> MakeSetupFrm;
    std::function<void()> MakeAboutFrm;
};

// The main window: a small always-on-top panel with its own title strip, the
// topics as a column of flat buttons, and a bottom bar with "Menu", add and
// exit. Its handlers give the topic commands to the monitor, which owns the
// topic table, the workers and the tick, and it shows what the monitor tells.
// The start-up steps and the saving at close are the run's (MonitorRun); the
// window's handlers call it.
class TMainFrm : public QWidget {
    Q_OBJECT
public:
    TMainFrm(Monitor& monitor, MonitorRun& run, MainFrmEnv environment = {},
             QWidget* parent = nullptr);
    ~TMainFrm() override;

    // The other windows; any may be null, and then the commands that need
    // it do nothing (pause and run then go to the monitor directly).
    void SetSetupFrm(TSetupFrm* frm);
    void SetTray(TrayNotifier* tray);
    void SetAboutFrm(TAboutFrm* frm);
    // The topic dialog, made when first asked for: most runs never open it.
    TAddEditFrm* TopicDialog();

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
    // Opens the topic at `index` as its button does: the page in the
    // desktop's browser, and the topic turns read.
    void OpenTopicAt(int index);
    void Checkit1Click();
    void Open1Click();
    void Edit1Click();
    void Delete1Click();
    void Setasread1Click();
    // "What changed": the window of the topic's change, one per topic.
    void WhatChanged1Click();
    void ShowChanges(int index);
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
    // "Export topics…" and "Import topics…": a topics file chosen in a file
    // dialog (see TopicExchangeCommands).
    void ExportTopics1Click();
    void ImportTopics1Click();
    // The same for a file named on the command line: the import shows what
    // it would add and adds it on OK; the export gives empty or the error.
    void ImportTopicsFrom(const QString& file);
    QString ExportTopicsTo(const QString& file) const;
    void TrayEnableMenuClick();
    void TrayDisableMenuClick();
    void GotoPostwardensite1Click();
    void About1Click();
    void Help1Click();
    void MouseEnterSound();

    // The topic under the action menu, or -1.
    int PopupTopic() const;

    // Ends the run from outside (a signal, the session's end): the window
    // closes as "Exit" does, asking nothing and waiting for no one; a failed
    // save goes to the error output, not to a box.
    void CloseFromOutside();

Q_SIGNALS:
    // The window was closed and FormClose has run.
    void Closed();
    // One web address was dropped onto the window, to be offered as a new
    // topic (see DroppedLinks); several go to an import's box instead.
    void LinksDropped(const QStringList& urls);

public:
    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Asks "Do you want delete <name> ?"; true for Yes.
    bool ConfirmDelete(const QString& question);
    void BuildControls();
    void LayoutChildren();
    void BuildMainMenu();
    void BuildActionMenu();
    void ConnectMonitor();
    void TopicEdited(int index);
    void ShowTopicMenu(TopicButton* button, const QPoint& globalPos);
    // Runs the topic dialog with these fields and options; true when it was
    // confirmed.
    bool RunTopicDialog(const QString& name, const QString& description, const QString& url,
                        const TopicOptions& options = {});
    void AddConfirmedTopic();
    void SetOnTop(bool onTop);
    // The keyboard back in this window once a dialog of it closed.
    void TakeFocusBack();
    void SnapToScreenEdges();
    // The title strip counts the new topics out of sight.
    void ShowNewOutOfSight();
    void ShowError(const QString& text);
    // Below a topic's hint: why its page could not be opened, or the first
    // lines that are new on a red topic's page.
    QString HintNote(int index) const;
    void OpenFailed(int index);
    // A handler wrapped so that an error it raises is shown, not thrown into
    // the event loop.
    void RunGuarded(const std::function<void()>& handler);
    std::function<void()> Guarded(void (TMainFrm::*handler)());

    MainFrmEnv env;
    // The run is ended from outside: the close asks nothing and waits for no one.
    bool endedFromOutside = false;
    int MinButtonGap = 0;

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
    QAction* ExportTopics1 = nullptr;
    QAction* ImportTopics1 = nullptr;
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
    QAction* WhatChanged1 = nullptr;
    TAddEditFrm* AddEditFrm = nullptr; // see TopicDialog

    ClipPlayer* FlatSound1 = nullptr;
    FormPlacement FormStorage1;

    // The topic button the action menu was opened on.
    QPointer<TopicButton> ActionMenuPopupComponent;

    Monitor& engine;
    MonitorRun& run;
    QPointer<TSetupFrm> setupFrm;
    QPointer<TrayNotifier> tray;
    QPointer<TAboutFrm> aboutFrm;
    QTimer* snapTimer = nullptr;
    QTimer* newCountTimer = nullptr;
    bool placedOnce = false;
    MappedPlacement* mapped = nullptr;
    // What the Config dialog showed when it opened, while it is open.
    std::optional<SetupValues> configShownWith;
    // The topic whose page the desktop could not open, by place and
    // address, until it is opened or read.
    QList<QPointer<ChangeWindow>> changeWindows;
    int openFailed = -1;
    std::string openFailedUrl;
};
