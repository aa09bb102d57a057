#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the thread that owns
// this object, so that a logout or a kill ends the program the way "Exit"
// does instead of dropping the day's changes. The handler itself only writes
// the signal's number into a pipe; everything else happens in the event loop.
// One object at a time; the default handlers return with its destruction.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the pipe or a handler could not be set up; the signals then
    // keep their default effect.
    bool IsActive() const;

Q_SIGNALS:
    void Received(int signalNumber);

private:
    void ReadPipe();

    QSocketNotifier* notifier = nullptr;
};
