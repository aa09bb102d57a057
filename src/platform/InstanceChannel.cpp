#include "platform/InstanceChannel.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr const char* Messages[] = {InstanceChannel::AddUrlMessage,
                                    InstanceChannel::ShowWindowMessage,
                                    InstanceChannel::ImportMessage, InstanceChannel::ExportMessage};
// The longest message; no peer gets more read than this.
constexpr qsizetype MessageLimit = qsizetype(
    std::max({sizeof(InstanceChannel::AddUrlMessage), sizeof(InstanceChannel::ShowWindowMessage),
              sizeof(InstanceChannel::ImportMessage), sizeof(InstanceChannel::ExportMessage)}) -
    1);
// The longest answer to an export that is read.
constexpr qsizetype AnswerLimit = 4096;
// A peer that connects and then says nothing is dropped after this long.
constexpr int SilentPeerMs = 5000;
constexpr int ConnectWaitMs = 1000;
constexpr int AcceptRetryMs = 500;

bool MakeAddress(const QByteArray& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

// Waits until the descriptor is ready for `events`; false on timeout.
bool WaitFor(int fd, short events, int ms) {
    pollfd wanted{fd, events, 0};
    int ready = 0;
    do {
        ready = ::poll(&wanted, 1, ms);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

// A connected socket to `path`, or -1 when nothing answers within the wait.
int Connect(const QString& path) {
    sockaddr_un address;
    if (!MakeAddress(QFile::encodeName(path), address))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    int result = 0;
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result < 0 && errno == EINTR);
    if (result < 0 && (errno == EINPROGRESS || errno == EAGAIN)) {
        // A listener with a full queue of connections: wait for room.
        int error = 0;
        socklen_t size = sizeof error;
        if (WaitFor(fd, POLLOUT, ConnectWaitMs) &&
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
            result = 0;
    }
    if (result < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::send(fd, data, size, MSG_NOSIGNAL);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN && WaitFor(fd, POLLOUT, ConnectWaitMs))
                continue;
            return false;
        }
        data += written;
        size -= size_t(written);
    }
    return true;
}

} // namespace

// One connection of a second start: its socket, what it said so far, and the
// time it has left to say it.
class InstanceChannel::Peer : public QObject {
public:
    Peer(int fd, InstanceChannel* channel) : QObject(channel), fd(fd) {
        readable = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(readable, &QSocketNotifier::activated, channel,
                [channel, this] { channel->ReadMessage(this); });
        auto* silence = new QTimer(this);
        silence->setSingleShot(true);
        connect(silence, &QTimer::timeout, this, &Peer::Drop);
        silence->start(SilentPeerMs);
    }
    ~Peer() override { Close(); }

    // Hangs up at once and goes when control is back in the event loop.
    void Drop() {
        Close();
        deleteLater();
    }

    int fd;
    QByteArray received;

private:
    void Close() {
        // The notifier is silenced before its descriptor goes, as the number
        // may be reused; it may be the one calling, so it goes later.
        if (readable)
            readable->setEnabled(false);
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    QSocketNotifier* readable = nullptr;
};

InstanceChannel::InstanceChannel(const QString& folder, QObject* parent)
    : QObject(parent),
      socketPath(QDir(folder).filePath(QString::fromLatin1(Name) + QStringLiteral(".socket"))) {}

InstanceChannel::~InstanceChannel() {
    StopListening();
}

QString InstanceChannel::SocketPath() const {
    return socketPath;
}

bool InstanceChannel::IsListening() const {
    return listener >= 0;
}

bool InstanceChannel::SomeoneListens() const {
    const int fd = Connect(socketPath);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool InstanceChannel::Listen() {
    if (IsListening()) {
        return true;
    }
    // Putting our socket in place replaces whatever file is in the way, a
    // live instance's socket included; ask first.
    if (SomeoneListens()) {
        return false;
    }
    // The socket is made in a private folder beside its place, given the
    // user's permissions alone and only then moved into place, so nobody
    // else can ever connect to it.
    const QByteArray path = QFile::encodeName(socketPath);
    QByteArray privateFolder =
        QFile::encodeName(QFileInfo(socketPath).absolutePath()) + "/.Postwarden.XXXXXX";
    if (!::mkdtemp(privateFolder.data()))
        return false;
    const QByteArray privatePath = privateFolder + "/s";
    sockaddr_un address;
    sockaddr_un place; // only to learn that the final path fits as well
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const bool made =
        fd >= 0 && MakeAddress(path, place) && MakeAddress(privatePath, address) &&
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::chmod(privatePath.constData(), S_IRWXU) == 0 && ::listen(fd, 50) == 0 &&
        ::rename(privatePath.constData(), path.constData()) == 0;
    ::unlink(privatePath.constData());
    ::rmdir(privateFolder.constData());
    if (!made) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    listener = fd;
    incoming = new QSocketNotifier(listener, QSocketNotifier::Read, this);
    connect(incoming, &QSocketNotifier::activated, this, &InstanceChannel::AcceptConnections);
    return true;
}

void InstanceChannel::StopListening() {
    delete incoming;
    incoming = nullptr;
    if (listener >= 0)
        ::close(listener);
    listener = -1;
}

void InstanceChannel::AcceptConnections() {
    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // Out of descriptors, say: the waiting peer stays queued, so
                // try again a little later instead of spinning on it now.
                incoming->setEnabled(false);
                QTimer::singleShot(AcceptRetryMs, incoming,
                                   [notifier = incoming] { notifier->setEnabled(true); });
            }
            return;
        }
        auto* peer = new Peer(fd, this);
        ReadMessage(peer);
    }
}

void InstanceChannel::ReadMessage(Peer* peer) {
    // The messages are tiny and fixed: read a byte at a time, no further than
    // the end of the one that matches, and drop the peer at the first byte
    // that belongs to none, or when it hangs up before a message is whole.
    while (peer->fd >= 0 && peer->received.size() < MessageLimit) {
        char byte = 0;
        const ssize_t got = ::recv(peer->fd, &byte, 1, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return; // the rest comes later
        if (got != 1) {
            peer->Drop();
            return;
        }
        peer->received += byte;
        const char* started = nullptr;
        for (const char* message : Messages) {
            if (QByteArray(message).startsWith(peer->received))
                started = message;
        }
        if (!started) {
            peer->Drop();
            return;
        }
        if (peer->received != started)
            continue;
        // One message per connection; whatever follows it is ignored. The
        // signal leaves from the event loop, so a receiver may open a dialog.
        if (started == ExportMessage) {
            // The peer waits for the answer on this connection.
            QTimer::singleShot(0, peer, [this, peer] { AnswerExport(peer); });
            return;
        }
        peer->Drop();
        if (started == AddUrlMessage)
            QTimer::singleShot(0, this, [this] { Q_EMIT AddUrlRequested(); });
        else if (started == ShowWindowMessage)
            QTimer::singleShot(0, this, [this] { Q_EMIT ShowWindowRequested(); });
        else
            QTimer::singleShot(0, this, [this] { Q_EMIT ImportRequested(); });
        return;
    }
}

void InstanceChannel::AnswerExport(Peer* peer) {
    QString error = exporter ? exporter() : QStringLiteral("this Postwarden cannot export");
    error.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray answer = error.isEmpty()
                                  ? QByteArray(DoneAnswer)
                                  : "ERROR " + error.toUtf8().left(AnswerLimit - 8) + "\n";
    if (peer->fd >= 0)
        WriteAll(peer->fd, answer.constData(), size_t(answer.size()));
    peer->Drop();
}

void InstanceChannel::SetExporter(std::function<QString()> exportTopics) {
    exporter = std::move(exportTopics);
}

bool InstanceChannel::SendImport(std::chrono::milliseconds patience) const {
    return Send(ImportMessage, patience);
}

QString InstanceChannel::SendExport(std::chrono::milliseconds patience,
                                    std::chrono::milliseconds answerWait) const {
    const int fd = Send(ExportMessage, patience, true);
    if (fd < 0)
        return QStringLiteral("no running Postwarden answered");
    QByteArray answer;
    QDeadlineTimer deadline(answerWait);
    while (answer.size() < AnswerLimit && !answer.endsWith('\n')) {
        if (!WaitFor(fd, POLLIN, int(std::max<qint64>(deadline.remainingTime(), 0))))
            break;
        char buffer[512];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            break;
        answer.append(buffer, got);
    }
    ::close(fd);
    if (answer == DoneAnswer)
        return {};
    if (answer.startsWith("ERROR ") && answer.endsWith('\n'))
        return QString::fromUtf8(answer.mid(6).chopped(1));
    // An older instance drops the message unanswered.
    return QStringLiteral("the running Postwarden did not export (it may be an older version: "
                          "quit it and try again)");
}

bool InstanceChannel::SendAddUrl(std::chrono::milliseconds patience) const {
    return Send(AddUrlMessage, patience);
}

bool InstanceChannel::SendShowWindow(std::chrono::milliseconds patience) const {
    return Send(ShowWindowMessage, patience);
}

bool InstanceChannel::Send(const char* message, std::chrono::milliseconds patience) const {
    // What is written stays readable for the listener after we hang up.
    const int fd = Send(message, patience, false);
    return fd >= 0;
}

int InstanceChannel::Send(const char* message, std::chrono::milliseconds patience,
                          bool keepOpen) const {
    QDeadlineTimer deadline(patience);
    for (;;) {
        const int fd = Connect(socketPath);
        if (fd >= 0) {
            if (!WriteAll(fd, message, std::strlen(message))) {
                ::close(fd);
                return -1;
            }
            if (!keepOpen) {
                ::close(fd);
                return 0;
            }
            return fd;
        }
        if (deadline.hasExpired()) {
            return -1;
        }
        // The running instance may hold the lock but not listen yet.
        QThread::msleep(100);
    }
}
