#pragma once

#include <QtGlobal>

// Held while the application object is made. Without a display Qt ends the
// program with an abort and a paragraph of advice about reinstalling; under
// this guard it ends instead with one plain line on the error output and
// exit status 1. Qt's other messages of that moment are passed on once the
// guard goes, as they would have been.
class DisplayGuard {
public:
    DisplayGuard();
    ~DisplayGuard();
    DisplayGuard(const DisplayGuard&) = delete;
    DisplayGuard& operator=(const DisplayGuard&) = delete;

private:
    static void Handler(QtMsgType type, const QMessageLogContext& context, const QString& message);
};
