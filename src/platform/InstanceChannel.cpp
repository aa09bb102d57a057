#include "platform/InstanceChannel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <cstring>

namespace {

constexpr qsizetype MessageSize = sizeof(InstanceChannel::AddUrlMessage) - 1;
// A peer that connects and then says nothing is dropped after this long.
constexpr int SilentPeerMs = 5000;
constexpr int ConnectWaitMs = 1000;

void Drop(QLocalSocket* socket) {
    QObject::disconnect(socket, &QLocalSocket::readyRead, nullptr, nullptr);
    socket->abort();
    socket->deleteLater();
}

} // namespace

InstanceChannel::InstanceChannel(const QString& folder, QObject* parent)
    : QObject(parent),
      socketPath(QDir(folder).filePath(QString::fromLatin1(Name) + QStringLiteral(".socket"))) {}

InstanceChannel::~InstanceChannel() = default;

QString InstanceChannel::SocketPath() const {
    return socketPath;
}

bool InstanceChannel::IsListening() const {
    return server != nullptr && server->isListening();
}

bool InstanceChannel::SomeoneListens() const {
    QLocalSocket probe;
    probe.connectToServer(socketPath);
    const bool connected = probe.waitForConnected(ConnectWaitMs);
    probe.abort();
    return connected;
}

bool InstanceChannel::Listen() {
    if (IsListening()) {
        return true;
    }
    // Listening with a user-only socket removes whatever file is in the way,
    // a live instance's socket included; ask first.
    if (SomeoneListens()) {
        return false;
    }
    QLocalServer::removeServer(socketPath);
    server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socketPath)) {
        delete server;
        server = nullptr;
        return false;
    }
    connect(server, &QLocalServer::newConnection, this, &InstanceChannel::AcceptConnections);
    return true;
}

void InstanceChannel::AcceptConnections() {
    while (QLocalSocket* socket = server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadMessage(socket); });
        auto* silence = new QTimer(socket);
        silence->setSingleShot(true);
        connect(silence, &QTimer::timeout, socket, [socket] { Drop(socket); });
        silence->start(SilentPeerMs);
        if (socket->bytesAvailable() > 0) {
            ReadMessage(socket);
        } else if (socket->state() != QLocalSocket::ConnectedState) {
            Drop(socket);
        }
    }
}

void InstanceChannel::ReadMessage(QLocalSocket* socket) {
    // The message is tiny and fixed: read no more than it, and drop the peer
    // at the first byte that does not belong to it.
    QByteArray received = socket->property("received").toByteArray();
    received += socket->read(MessageSize - received.size());
    if (std::memcmp(received.constData(), AddUrlMessage, static_cast<size_t>(received.size())) !=
        0) {
        Drop(socket);
        return;
    }
    if (received.size() < MessageSize) {
        socket->setProperty("received", received);
        return;
    }
    // One message per connection; whatever follows it is ignored. The signal
    // leaves from the event loop, so a receiver may open a dialog.
    Drop(socket);
    QTimer::singleShot(0, this, [this] { Q_EMIT AddUrlRequested(); });
}

bool InstanceChannel::SendAddUrl(std::chrono::milliseconds patience) const {
    QDeadlineTimer deadline(patience);
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(ConnectWaitMs)) {
            socket.write(AddUrlMessage, MessageSize);
            const bool written =
                socket.waitForBytesWritten(ConnectWaitMs) || socket.bytesToWrite() == 0;
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState) {
                socket.waitForDisconnected(ConnectWaitMs);
            }
            return written;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        // The running instance may hold the lock but not listen yet.
        QThread::msleep(100);
    }
}
