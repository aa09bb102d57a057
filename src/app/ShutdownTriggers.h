#pragma once

#include <QObject>

#include <functional>

class TerminationSignals;

// What ends the program from outside. SIGTERM, SIGINT and SIGHUP, and the
// session manager telling the program to quit at the session's end, end it
// the way "Exit" does: open menus and dialogs are closed first (nothing in
// them is confirmed), then the main window closes, which saves everything. When
// the session manager asks the program to commit its data (a logout is
// coming), everything is saved at once and the program goes on; it is ended
// afterwards by the session.
class ShutdownTriggers : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void()> Exit;    // closes the main window, as "Exit" does
        std::function<void()> SaveNow; // writes settings and topics, ending nothing
    };
    explicit ShutdownTriggers(Hooks hooks, QObject* parent = nullptr);

    void EndAsExit();
    void CommitData();

    // Closes open pop-up menus and rejects open modal dialogs, innermost first.
    static void CloseOpenDialogs();

    bool SignalsWatched() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Hooks hooks;
    TerminationSignals* termination = nullptr;
    bool ending = false;
};
