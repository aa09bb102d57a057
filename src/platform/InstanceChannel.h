#pragma once

#include <QObject>
#include <QString>

#include <chrono>

class QLocalServer;
class QLocalSocket;

// The message between instances. A second start tells the running instance
// "a URL is waiting in the settings store" and nothing else: the message
// carries only its meaning, and anything else that arrives on the socket is
// dropped. The socket lives in the user's runtime folder and only the same
// user may connect.
class InstanceChannel : public QObject {
    Q_OBJECT
public:
    static constexpr const char* Name = "Postwarden";
    // The one message there is.
    static constexpr char AddUrlMessage[] = "WM_ADDURL\n";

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

    // True when something answers on the socket right now.
    bool SomeoneListens() const;

    QString SocketPath() const;

Q_SIGNALS:
    // Once per well-formed message; delivered from the event loop.
    void AddUrlRequested();

private:
    void AcceptConnections();
    void ReadMessage(QLocalSocket* socket);

    QString socketPath;
    QLocalServer* server = nullptr;
};
