/*
 * Drives a system tray icon from a timer and sorts its activations into single and double clicks.
 * Pictures reach the tray through ShowPicture, which also records them for ShownIcon. The running
 * timer is the only blinking state, so SetIcon and SetAnimation ask it whether to redraw now. A
 * second timer measures the time since a click that has not yet been paired.
 */
#include "platform/gui/AnimatedTrayIcon.h"

#include <QGuiApplication>
#include <QMenu>
#include <QStyleHints>
#include <QTimer>

AnimatedTrayIcon::AnimatedTrayIcon(QObject* parent)
    : QObject(parent), tray(new QSystemTrayIcon(this)), frameTimer(new QTimer(this)) {
    frameTimer->setInterval(DefaultIntervalMs);
    connect(frameTimer, &QTimer::timeout, this, &AnimatedTrayIcon::NextFrame);
    connect(tray, &QSystemTrayIcon::activated, this, &AnimatedTrayIcon::Activated);
}

AnimatedTrayIcon::~AnimatedTrayIcon() = default;

void AnimatedTrayIcon::Show() {
    tray->show();
}

void AnimatedTrayIcon::Hide() {
    tray->hide();
}

bool AnimatedTrayIcon::IsVisible() const {
    return tray->isVisible();
}

void AnimatedTrayIcon::SetIcon(const QIcon& icon) {
    ownIcon = icon;
    // While blinking, the new picture is only stored; StopAnimation brings it up.
    if (!IsAnimated())
        ShowPicture(ownIcon);
}

QIcon AnimatedTrayIcon::Icon() const {
    return ownIcon;
}

void AnimatedTrayIcon::SetAnimation(const QList<QIcon>& newFrames) {
    frames = newFrames;
    // Back to 0, since the old index may lie past the end of a shorter list. A running timer is
    // not restarted, so the first new picture may show for less than a full interval.
    frame = 0;
    if (frames.isEmpty())
        StopAnimation();
    else if (IsAnimated())
        ShowPicture(frames.first());
}

void AnimatedTrayIcon::SetInterval(int milliseconds) {
    frameTimer->setInterval(milliseconds);
}

int AnimatedTrayIcon::Interval() const {
    return frameTimer->interval();
}

void AnimatedTrayIcon::StartAnimation() {
    if (IsAnimated() || frames.isEmpty())
        return;
    frame = 0;
    // The first timeout comes a whole interval later, 400 ms by default; until then the own
    // picture would stay.
    ShowPicture(frames.first());
    frameTimer->start();
}

void AnimatedTrayIcon::StopAnimation() {
    frameTimer->stop();
    frame = 0;
    ShowPicture(ownIcon);
}

bool AnimatedTrayIcon::IsAnimated() const {
    return frameTimer->isActive();
}

int AnimatedTrayIcon::CurrentFrame() const {
    return frame;
}

QIcon AnimatedTrayIcon::ShownIcon() const {
    return shownIcon;
}

void AnimatedTrayIcon::SetPopupMenu(QMenu* menu, std::function<void()> callback) {
    // Drops the earlier connection, or setting the same menu twice would run the callback twice
    // per opening.
    if (QMenu* old = tray->contextMenu())
        disconnect(old, &QMenu::aboutToShow, this, nullptr);
    beforePopup = std::move(callback);
    tray->setContextMenu(menu);
    if (menu) {
        connect(menu, &QMenu::aboutToShow, this, [this] {
            if (beforePopup)
                beforePopup();
        });
    }
}

QRect AnimatedTrayIcon::Geometry() const {
    return tray->geometry();
}

QSystemTrayIcon* AnimatedTrayIcon::Native() const {
    return tray;
}

void AnimatedTrayIcon::Activated(QSystemTrayIcon::ActivationReason reason) {
    // A right click only opens the menu, which the tray does by itself.
    if (reason == QSystemTrayIcon::DoubleClick) {
        // An XEmbed tray reports the double click itself, after the first
        // click's Trigger; that Trigger must not pair with a later one.
        lastTrigger.invalidate();
        Q_EMIT DoubleClicked();
        return;
    }
    if (reason != QSystemTrayIcon::Trigger)
        return;
    // A StatusNotifierItem host has no double click: it sends one activation
    // per click. Two within the desktop's double-click time make one.
    const int doubleClickMs = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    // With a double-click time of 400 ms, clicks at 0, 300 and 500 ms give Clicked, DoubleClicked,
    // Clicked: the pair clears the timer, so the third click starts anew.
    if (lastTrigger.isValid() && !lastTrigger.hasExpired(doubleClickMs)) {
        lastTrigger.invalidate();
        Q_EMIT DoubleClicked();
        return;
    }
    lastTrigger.start();
    Q_EMIT Clicked();
}

void AnimatedTrayIcon::NextFrame() {
    if (frames.isEmpty())
        return;
    // Wraps around: three pictures run 0, 1, 2, 0.
    frame = (frame + 1) % int(frames.size());
    ShowPicture(frames.at(frame));
}

void AnimatedTrayIcon::ShowPicture(const QIcon& icon) {
    shownIcon = icon;
    tray->setIcon(icon);
}
