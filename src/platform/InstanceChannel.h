#pragma once

#include <QObject>
#include <QString>

#include <chrono>

class QSocketNotifier;

// The messages between instances. A second start tells the running instance
// either "a URL is waiting in the settings store" or "show your window", and
// nothing else: a message carries only its meaning, and anything else that
// arrives on the socket is dropped. The socket lives in the user's runtime
// folder and only the same user may connect. It is a plain Unix stream
// socket (what QLocalSocket speaks too) watched by the event loop, so the
// program needs no network library for it.
class InstanceChannel : public QObject {
    Q_OBJECT
public:
    static constexpr const char* Name = "Postwarden";
    // The messages there are; neither is the start of the other.
    static constexpr char AddUrlMessage[] = "WM_ADDURL\n";
    static constexpr char ShowWindowMessage[] = "SHOWWINDOW\n";

    explicit InstanceChannel(const QString& folder, QObject* parent = nullptr);
    ~InstanceChannel() override;

    // Running instance: starts listening. False when another live instance
    // already answers on the socket (it is never replaced) or when listening
    // failed.
    bool Listen();
    bool IsListening() const;

    // Second start: sends the message, waiting up to `patience` for a
    // running instance that is still starting to begin listening.
    bool SendAddUrl(std::chrono::milliseconds patience) const;
    // Second start without a URL: asks the running instance to show itself.
    bool SendShowWindow(std::chrono::milliseconds patience) const;

    // True when something answers on the socket right now.
    bool SomeoneListens() const;

    QString SocketPath() const;

Q_SIGNALS:
    // Once per well-formed message; delivered from the event loop.
    void AddUrlRequested();
    void ShowWindowRequested();

private:
    class Peer;

    void AcceptConnections();
    void ReadMessage(Peer* peer);
    bool Send(const char* message, std::chrono::milliseconds patience) const;
    void StopListening();

    QString socketPath;
    int listener = -1;
    QSocketNotifier* incoming = nullptr;
};
