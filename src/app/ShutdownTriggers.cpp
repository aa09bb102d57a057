#include "app/ShutdownTriggers.h"

#include "platform/TerminationSignals.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QSessionManager>

namespace {

// More nested dialogs than this are not open in practice; the bound only
// keeps a window that refuses to close from holding the loop.
constexpr int MaxNestedWindows = 32;

} // namespace

ShutdownTriggers::ShutdownTriggers(Hooks hooks, QObject* parent)
    : QObject(parent), hooks(std::move(hooks)), termination(new TerminationSignals(this)) {
    connect(termination, &TerminationSignals::Received, this, &ShutdownTriggers::EndAsExit);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager&) { CommitData(); });
    }
    // The session manager's "die" arrives as a quit event for the
    // application, also while a start-up step waits in a dialog.
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->installEventFilter(this);
    }
}

bool ShutdownTriggers::eventFilter(QObject* watched, QEvent* event) {
    // Once ending, the quit that the close itself asks for passes as it is.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit && !ending) {
        EndAsExit();
    }
    return QObject::eventFilter(watched, event);
}

bool ShutdownTriggers::SignalsWatched() const {
    return termination->IsActive();
}

void ShutdownTriggers::EndAsExit() {
    if (ending) {
        return;
    }
    ending = true;
    CloseOpenDialogs();
    if (hooks.Exit) {
        hooks.Exit();
    }
}

void ShutdownTriggers::CommitData() {
    if (!ending && hooks.SaveNow) {
        hooks.SaveNow();
    }
}

void ShutdownTriggers::CloseOpenDialogs() {
    for (int i = 0; i < MaxNestedWindows; ++i) {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        } else if (QWidget* modal = QApplication::activeModalWidget()) {
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->reject();
            } else {
                modal->close();
            }
        } else {
            return;
        }
    }
}
