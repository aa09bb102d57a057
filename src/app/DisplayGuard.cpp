/*
 * Takes over Qt's message handling for as long as a guard lives: a fatal message ends the process,
 * and others are queued, then replayed in order to the earlier handler. Qt calls a plain function,
 * so the queue and the earlier handler are file-wide, and guards must not overlap.
 */
#include "app/DisplayGuard.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

QtMessageHandler previous = nullptr;
QList<std::pair<QtMsgType, QString>>* held = nullptr;

QByteArray NoDisplayLine() {
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    if (display.isEmpty() && wayland.isEmpty())
        return "postwarden: no display to show the window on (DISPLAY is not set)";
    return "postwarden: the display " + (display.isEmpty() ? wayland : display) +
           " cannot be reached";
}

} // namespace

DisplayGuard::DisplayGuard() {
    // The queue must exist before the handler that fills it is installed.
    held = new QList<std::pair<QtMsgType, QString>>;
    previous = qInstallMessageHandler(&DisplayGuard::Handler);
}

DisplayGuard::~DisplayGuard() {
    // Restored before the replay, so a message raised meanwhile does not join the queue.
    qInstallMessageHandler(previous);
    QList<std::pair<QtMsgType, QString>>* messages = std::exchange(held, nullptr);
    for (const auto& [type, text] : *messages) {
        if (previous != nullptr)
            previous(type, QMessageLogContext(), text);
        else
            std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    delete messages;
}

void DisplayGuard::Handler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        // The only fatal message of this moment is the missing display.
        std::fprintf(stderr, "%s\n", NoDisplayLine().constData());
        std::fflush(stderr);
        // Returning would let Qt abort.
        std::_Exit(1);
    }
    if (held != nullptr)
        held->append({type, message});
}
