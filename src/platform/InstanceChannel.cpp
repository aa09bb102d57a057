#include "platform/InstanceChannel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace {

// The longest message; no peer gets more read than this.
constexpr qsizetype MessageLimit = qsizetype(
    std::max(sizeof(InstanceChannel::AddUrlMessage), sizeof(InstanceChannel::ShowWindowMessage)) -
    1);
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
    // The messages are tiny and fixed: read a byte at a time, no further than
    // the end of the one that matches, and drop the peer at the first byte
    // that belongs to none.
    QByteArray received = socket->property("received").toByteArray();
    while (received.size() < MessageLimit && socket->bytesAvailable() > 0) {
        char byte = 0;
        if (socket->read(&byte, 1) != 1)
            break;
        received += byte;
        const bool addUrl = QByteArray(AddUrlMessage).startsWith(received);
        const bool showWindow = QByteArray(ShowWindowMessage).startsWith(received);
        if (!addUrl && !showWindow) {
            Drop(socket);
            return;
        }
        if (received == AddUrlMessage || received == ShowWindowMessage) {
            // One message per connection; whatever follows it is ignored. The
            // signal leaves from the event loop, so a receiver may open a dialog.
            Drop(socket);
            if (addUrl)
                QTimer::singleShot(0, this, [this] { Q_EMIT AddUrlRequested(); });
            else
                QTimer::singleShot(0, this, [this] { Q_EMIT ShowWindowRequested(); });
            return;
        }
    }
    socket->setProperty("received", received);
}

bool InstanceChannel::SendAddUrl(std::chrono::milliseconds patience) const {
    return Send(AddUrlMessage, patience);
}

bool InstanceChannel::SendShowWindow(std::chrono::milliseconds patience) const {
    return Send(ShowWindowMessage, patience);
}

bool InstanceChannel::Send(const char* message, std::chrono::milliseconds patience) const {
    QDeadlineTimer deadline(patience);
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(ConnectWaitMs)) {
            socket.write(message, qint64(std::strlen(message)));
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
