#pragma once

#include "ui/BlinkControl.h"

#include <QObject>

#include <functional>

class QMenu;
class QAction;
class QTimer;
class QWidget;
class AnimatedTrayIcon;
class TSetupFrm;
struct AppSettings;

// The tray icon for the whole run, its menu, and the notification of a
// detected change. The monitor runs while Timer1 is enabled.
class TrayNotifier : public QObject, public BlinkControl {
    Q_OBJECT
public:
    struct Parts {
        QWidget* MainWindow = nullptr;
        QTimer* Timer1 = nullptr;
        const AppSettings* Settings = nullptr;
        std::function<void()> ListenBtnClick; // the Config dialog's sound step
        std::function<void()> CheckItnow1Click;
        std::function<void()> Exit1Click;
    };
    explicit TrayNotifier(Parts parts, QObject* parent = nullptr);
    ~TrayNotifier() override;

    void Notify();
    void TrayIconClick();
    void TrayIconDblClick();
    void TrayPopupMenuPopup();
    void TrayEnableMenuClick();
    void TrayDisableMenuClick();
    void Restore1Click();

    void StartBlinking() override;
    void StopBlinking() override;
    bool IsBlinking() const override;

    AnimatedTrayIcon* TrayIcon() const;
    QMenu* TrayPopupMenu() const;
};
