/*
 * Ties the tray icon and its popup menu to the monitor and the main window. Menu actions run or
 * pause the engine or call the functions handed over in Parts, while the engine's signals lead to
 * a fresh count of new topics in the tooltip. The alert is an animation between two pictures,
 * which StartBlinking begins and a click or double click on the icon ends. Engine and window may
 * be null, so each use checks them first.
 */
#include "ui/TrayNotifier.h"

#include "engine/Monitor.h"
#include "platform/gui/AnimatedTrayIcon.h"
#include "ui/Pictures.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

TrayNotifier::TrayNotifier(Parts newParts, QObject* parent)
    : QObject(parent), parts(std::move(newParts)), normalIcon(Pictures::TrayNormalIcon()),
      pausedIcon(Pictures::TrayPausedIcon()), alertIcon(Pictures::TrayAlertIcon()),
      trayIcon(new AnimatedTrayIcon(this)), trayPopupMenu(std::make_unique<QMenu>()) {
    BuildTrayPopupMenu();
    trayIcon->SetIcon(normalIcon);
    trayIcon->SetAnimation({normalIcon, alertIcon});
    trayIcon->SetInterval(400);
    // The icon gets a plain pointer while trayPopupMenu stays the owner; the destructor takes the
    // pointer back.
    trayIcon->SetPopupMenu(trayPopupMenu.get(), [this] { TrayPopupMenuPopup(); });
    connect(trayIcon, &AnimatedTrayIcon::Clicked, this, &TrayNotifier::TrayIconClick);
    connect(trayIcon, &AnimatedTrayIcon::DoubleClicked, this, &TrayNotifier::TrayIconDblClick);
    countTimer = new QTimer(this);
    // Single shot with no delay: starting it again while it is pending only restarts it, so a
    // hundred state changes handled in one go cost one count, made when control is back in the
    // event loop.
    countTimer->setSingleShot(true);
    countTimer->setInterval(0);
    connect(countTimer, &QTimer::timeout, this, &TrayNotifier::ShowNewCount);
    if (parts.Engine != nullptr) {
        // The overload without arguments is chosen, so whatever the signal carries is dropped and
        // the interval stays 0.
        connect(parts.Engine, &Monitor::TopicsRebuilt, countTimer, qOverload<>(&QTimer::start));
        connect(parts.Engine, &Monitor::TopicOpened, countTimer, qOverload<>(&QTimer::start));
        connect(parts.Engine, &Monitor::TopicStateChanged, countTimer, qOverload<>(&QTimer::start));
        connect(parts.Engine, &Monitor::TopicAdded, countTimer, qOverload<>(&QTimer::start));
        connect(parts.Engine, &Monitor::TopicsAdded, countTimer, qOverload<>(&QTimer::start));
    }
    // Counted directly, not through the timer, so the tooltip is set before the icon shows.
    ShowNewCount();
    trayIcon->Show();
}

// Goes through the whole table each time instead of keeping a tally, so no signal has to say what
// changed. A count of 0 clears the tooltip, 1 gives the singular and 3 gives "3 new topics".
void TrayNotifier::ShowNewCount() {
    qsizetype count = 0;
    if (parts.Engine != nullptr)
        for (const TopicTable& topic : parts.Engine->Topics())
            count += topic.State == tsNew ? 1 : 0;
    // No tooltip while nothing is new, as before.
    const QString tip = count == 0   ? QString()
                        : count == 1 ? QStringLiteral("Postwarden - 1 new topic")
                                     : QStringLiteral("Postwarden - %1 new topics").arg(count);
    trayIcon->Native()->setToolTip(tip);
}

// The menu is a member and goes before the icon, which as a child object is deleted later by
// QObject's destructor. Detaching first leaves the icon no pointer to a freed menu and no callback
// into this object.
TrayNotifier::~TrayNotifier() {
    trayIcon->SetPopupMenu(nullptr, {});
}

// The menu owns its actions; the members only point to them, for the connections here and for
// TrayPopupMenuPopup.
void TrayNotifier::BuildTrayPopupMenu() {
    QMenu* menu = trayPopupMenu.get();
    CheckItnow1 =
        menu->addAction(Pictures::MenuIcon(Pictures::PageTick), QStringLiteral("Check all now!"));
    menu->addSeparator(); // N2
    Restore1 = menu->addAction(QStringLiteral("&Restore Window"));
    menu->addSeparator(); // N1
    TrayEnableMenu =
        menu->addAction(Pictures::MenuIcon(Pictures::PlayTriangle), QStringLiteral("R&un Monitor"));
    TrayDisableMenu =
        menu->addAction(Pictures::MenuIcon(Pictures::PauseBars), QStringLiteral("&Pause Monitor"));
    Exit1 = menu->addAction(Pictures::MenuIcon(Pictures::ExitArrow), QStringLiteral("E&xit"));
    CheckItnow1->setObjectName(QStringLiteral("CheckItnow1"));
    Restore1->setObjectName(QStringLiteral("Restore1"));
    TrayEnableMenu->setObjectName(QStringLiteral("TrayEnableMenu"));
    TrayDisableMenu->setObjectName(QStringLiteral("TrayDisableMenu"));
    Exit1->setObjectName(QStringLiteral("Exit1"));

    connect(CheckItnow1, &QAction::triggered, this, [this] {
        // Looked at on each click, as calling an empty std::function would throw.
        if (parts.CheckItnow1Click)
            parts.CheckItnow1Click();
    });
    connect(Restore1, &QAction::triggered, this, &TrayNotifier::Restore1Click);
    connect(TrayEnableMenu, &QAction::triggered, this, &TrayNotifier::TrayEnableMenuClick);
    connect(TrayDisableMenu, &QAction::triggered, this, &TrayNotifier::TrayDisableMenuClick);
    connect(Exit1, &QAction::triggered, this, [this] {
        if (parts.Exit1Click)
            parts.Exit1Click();
    });
}

// Without an alert a click changes nothing, so the paused picture stays.
void TrayNotifier::TrayIconClick() {
    if (!IsBlinking())
        return;
    StopBlinking();
    // Ends the alert with the normal picture, also while paused.
    trayIcon->SetIcon(normalIcon);
}

// Opens the window whether or not an alert was on, where a single click acts only during one.
void TrayNotifier::TrayIconDblClick() {
    if (IsBlinking())
        StopBlinking();
    trayIcon->SetIcon(normalIcon);
    BringMainWindowToFront();
}

void TrayNotifier::BringMainWindowToFront() {
    if (!parts.MainWindow)
        return;
    QWidget* window = parts.MainWindow;
    window->show();
    // Lets the pending show events be handled before the window's state is looked at.
    QCoreApplication::processEvents();
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
}

// Exactly one of run and pause is enabled; without an engine it is run. Restore is offered only
// for a hidden window, and Qt counts a minimized one as visible.
void TrayNotifier::TrayPopupMenuPopup() {
    const bool running = parts.Engine && parts.Engine->IsRunning();
    TrayDisableMenu->setEnabled(running);
    TrayEnableMenu->setEnabled(!running);
    Restore1->setEnabled(parts.MainWindow && !parts.MainWindow->isVisible());
}

void TrayNotifier::TrayEnableMenuClick() {
    trayIcon->SetIcon(normalIcon);
    if (parts.Engine)
        parts.Engine->Run();
}

void TrayNotifier::TrayDisableMenuClick() {
    trayIcon->SetIcon(pausedIcon);
    if (parts.Engine)
        parts.Engine->Pause();
}

// Only shows the window; raising and activating it is left to BringMainWindowToFront.
void TrayNotifier::Restore1Click() {
    if (parts.MainWindow)
        parts.MainWindow->show();
}

void TrayNotifier::StartBlinking() {
    trayIcon->StartAnimation();
}

// Sets no picture itself; the click handlers put the normal one back afterwards.
void TrayNotifier::StopBlinking() {
    trayIcon->StopAnimation();
}

// Asks the icon, so there is no second flag to keep in step.
bool TrayNotifier::IsBlinking() const {
    return trayIcon->IsAnimated();
}

AnimatedTrayIcon* TrayNotifier::TrayIcon() const {
    return trayIcon;
}

// Borrowed: the menu lives only as long as the notifier.
QMenu* TrayNotifier::TrayPopupMenu() const {
    return trayPopupMenu.get();
}
