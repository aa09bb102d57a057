#include "ui/FlatHint.h"

#include "ui/HintWindow.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QWidget>

namespace {

// Below the pointer, clear of a usual cursor.
const QPoint BelowPointer(2, 20);

} // namespace

FlatHint* FlatHint::Install() {
    static QPointer<FlatHint> instance;
    if (!instance)
        instance = new FlatHint;
    return instance;
}

FlatHint::FlatHint() : QObject(QCoreApplication::instance()), window(new HintWindow) {
    setObjectName(QStringLiteral("FlatHint"));
    showTimer.setSingleShot(true);
    hideTimer.setSingleShot(true);
    hideTimer.setInterval(HintHidePauseMs);
    leaveTimer.setSingleShot(true);
    leaveTimer.setInterval(HintShortPauseMs);
    connect(&showTimer, &QTimer::timeout, this, &FlatHint::ShowHint);
    connect(&hideTimer, &QTimer::timeout, this, &FlatHint::HideHint);
    connect(&leaveTimer, &QTimer::timeout, this, &FlatHint::SettleLeave);
    QCoreApplication::instance()->installEventFilter(this);
}

FlatHint::~FlatHint() {
    // The application deletes this manager as one of its children, after
    // its own destructor has taken the widget machinery down: deleting a
    // widget then crashes, so the window goes with the process instead.
    if (!QCoreApplication::closingDown())
        delete window;
}

QWidget* FlatHint::Showing() const {
    return window->isVisible() ? shown.data() : nullptr;
}

QWidget* FlatHint::HintOwner(QWidget* widget) {
    for (; widget; widget = widget->parentWidget()) {
        if (!widget->toolTip().isEmpty())
            return widget;
        if (widget->isWindow())
            break;
    }
    return nullptr;
}

bool FlatHint::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ToolTip:
        // The toolkit's own tool tip never shows: this window takes its place.
        return true;
    case QEvent::Enter:
        if (watched->isWidgetType() && watched != window) {
            leaveTimer.stop();
            Point(HintOwner(static_cast<QWidget*>(watched)));
        }
        break;
    case QEvent::Leave:
        if (watched->isWidgetType() && watched != window) {
            // Where the pointer went shows only in a moment: an enter into
            // a neighbour follows at once, a parent gets no event at all.
            leftFor = static_cast<QWidget*>(watched)->parentWidget();
            leaveTimer.start();
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Wheel:
        // A click or a key ends the hint; the next one waits for another control.
        showTimer.stop();
        HideHint();
        break;
    case QEvent::ToolTipChange:
        // A hint that changes while it shows (a check failed meanwhile)
        // shows its new text.
        if (watched == shown && window->isVisible())
            window->SetText(shown->toolTip());
        break;
    case QEvent::Hide:
        if (watched == shown && window->isVisible())
            HideHint();
        break;
    default:
        break;
    }
    return false;
}

void FlatHint::Point(QWidget* owner) {
    if (owner == target)
        return;
    target = owner;
    if (!owner) {
        showTimer.stop();
        HideHint();
        return;
    }
    // While a hint shows, the neighbour's follows almost at once.
    showTimer.start(window->isVisible() ? HintShortPauseMs : HintPauseMs);
}

void FlatHint::SettleLeave() {
    QWidget* owner = nullptr;
    for (QWidget* w = leftFor; w; w = w->parentWidget()) {
        if (w->underMouse()) {
            owner = HintOwner(w);
            break;
        }
        if (w->isWindow())
            break;
    }
    Point(owner);
}

void FlatHint::ShowHint() {
    if (!target || !target->isVisible() || target->toolTip().isEmpty()) {
        HideHint();
        return;
    }
    shown = target;
    window->SetText(target->toolTip());
    window->ShowAt(QCursor::pos() + BelowPointer);
    hideTimer.start();
}

void FlatHint::HideHint() {
    hideTimer.stop();
    if (window->isVisible())
        window->hide();
    shown = nullptr;
}
