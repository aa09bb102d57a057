/*
 * Funnels every reason to recheck the window into one timer, whose timeout runs Keep. Window moves
 * and showings arrive through the event filter, screen changes through signals. Keep asks
 * ScreenFit for the proper frame and applies the difference.
 */
#include "ui/ScreenKeeper.h"

#include "ui/ScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {

// After the window's own snapping to the screen edges (150 ms), so that the
// two do not pull at the window in turn.
constexpr int SettleMs = 250;

} // namespace

ScreenKeeper::ScreenKeeper(QWidget* form) : QObject(form), Form(form), settle(new QTimer(this)) {
    // Starting a running timer restarts it, so a drag with many move events leads to one check,
    // 250 ms after the last.
    settle->setSingleShot(true);
    settle->setInterval(SettleMs);
    connect(settle, &QTimer::timeout, this, &ScreenKeeper::Keep);
    form->installEventFilter(this);
    for (QScreen* screen : QGuiApplication::screens())
        Watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        Watch(screen);
        settle->start();
    });
    connect(qApp, &QGuiApplication::screenRemoved, settle, qOverload<>(&QTimer::start));
    connect(qApp, &QGuiApplication::primaryScreenChanged, settle, qOverload<>(&QTimer::start));
}

void ScreenKeeper::Watch(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, settle, qOverload<>(&QTimer::start));
    connect(screen, &QScreen::availableGeometryChanged, settle, qOverload<>(&QTimer::start));
}

bool ScreenKeeper::Keep() {
    // A hidden, minimized, maximized or full-screen window is left alone.
    if (!Form->isVisible() || Form->isMinimized() || Form->isMaximized() || Form->isFullScreen())
        return false;
    const QRect frame = Form->frameGeometry();
    const QRect fitted =
        ScreenFit::FitOnScreens(frame, ScreenFit::CurrentScreens(), Form->minimumSize());
    if (fitted == frame)
        return false;
    // size() leaves out the window's decoration while the frame includes it, so only the change is
    // applied: a frame cut from 820 to 800 narrows the client area by 20.
    if (fitted.size() != frame.size())
        Form->resize(Form->size() + (fitted.size() - frame.size()));
    // This move restarts the timer through the filter; once the frame fits, the next Keep returns
    // false and the cycle ends.
    Form->move(Form->pos() + (fitted.topLeft() - frame.topLeft()));
    return true;
}

bool ScreenKeeper::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Form && (event->type() == QEvent::Move || event->type() == QEvent::Show))
        settle->start();
    return QObject::eventFilter(watched, event);
}
