#pragma once

#include "ui/BlinkControl.h"

#include <QIcon>
#include <QObject>

#include <functional>
#include <memory>

class QMenu;
class QTimer;
class QAction;
class QWidget;
class AnimatedTrayIcon;
class Monitor;

// The tray icon for the whole run, its menu and its blinking. Pause and run
// go to the monitor; when to blink is the alerts' (AlertCenter).
class TrayNotifier : public QObject, public BlinkControl {
    Q_OBJECT
public:
    struct Parts {
        QWidget* MainWindow = nullptr;
        Monitor* Engine = nullptr;
        std::function<void()> CheckItnow1Click;
        std::function<void()> Exit1Click;
    };
    explicit TrayNotifier(Parts parts, QObject* parent = nullptr);
    ~TrayNotifier() override;

    void TrayIconClick();
    void TrayIconDblClick();
    void TrayPopupMenuPopup();
    void TrayEnableMenuClick();
    void TrayDisableMenuClick();
    void Restore1Click();
    // Shows the main window as Restore1Click does, out of a minimised state,
    // and brings it to the front.
    void BringMainWindowToFront();

    void StartBlinking() override;
    void StopBlinking() override;
    bool IsBlinking() const override;
    void EndAlert() override { TrayIconClick(); }

    AnimatedTrayIcon* TrayIcon() const;
    // Its items carry their designer names as object names.
    QMenu* TrayPopupMenu() const;

private:
    void BuildTrayPopupMenu();
    // The icon's tooltip counts the new topics.
    void ShowNewCount();

    // The items of TrayPopupMenu, top to bottom.
    QAction* CheckItnow1 = nullptr;
    QAction* Restore1 = nullptr;
    QAction* TrayEnableMenu = nullptr;
    QAction* TrayDisableMenu = nullptr;
    QAction* Exit1 = nullptr;

    Parts parts;
    // Image1 and Image2 of the main window, and the alert frame.
    QIcon normalIcon;
    QIcon pausedIcon;
    QIcon alertIcon;
    AnimatedTrayIcon* trayIcon = nullptr;
    // A menu without a parent window: the tray shows it wherever the pointer is.
    std::unique_ptr<QMenu> trayPopupMenu;
    // Many states change in one tick: one count after them.
    QTimer* countTimer = nullptr;
};
