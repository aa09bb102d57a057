#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

#include "support/TempDir.h"

// An audio server of the test's own: PulseAudio with one null sink and
// nobody reading it, as on a machine without a sound card (a virtual
// machine, a remote desktop). Such a sink idles about two seconds ahead of
// what it has played, so a new sound starts late. Clients reach it through
// PULSE_SERVER set to Address(); the server ends with the object.
class IdleAudioServer {
public:
    IdleAudioServer() = default;
    ~IdleAudioServer();
    IdleAudioServer(const IdleAudioServer&) = delete;
    IdleAudioServer& operator=(const IdleAudioServer&) = delete;

    // Starts the server and waits until it answers; false, with Error()
    // saying why, when it could not (no pulseaudio on the machine).
    bool Start();
    // "unix:<socket>", for PULSE_SERVER.
    QString Address() const;
    // The sink's latency as the server reports it, in microseconds (-1 when
    // it did not say).
    long long SinkLatencyUsec();
    const QString& Error() const { return error; }

private:
    bool Pactl(const QStringList& arguments, QByteArray* output = nullptr);

    TempDir dir;
    QProcess server;
    QString error;
};
