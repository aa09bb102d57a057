/*
 * Shows one notification through two chained asynchronous calls: Send asks the server for its
 * capabilities, CapabilitiesArrived sends Notify, and NotifyReturned records the id and the server
 * that gave it. An error at either step, or success at the second, ends in CallDone, which sends a
 * waiting message or carries out a postponed withdrawal. The flag busy spans the whole chain, so
 * two chains never overlap. Signals from the server count only while they carry the current id,
 * and 0 stands for no notification.
 */
#include "platform/gui/NotificationClient.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QVariantMap>

#include <utility>

namespace {

const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");

// Addressed to the well-known name, so whichever program owns it now answers. The later calls go
// to the unique name taken from a reply.
QDBusMessage Call(const QString& method) {
    return QDBusMessage::createMethodCall(NotificationClient::Service, Path, Interface, method);
}

// The "image-data" hint: width, height, row stride, alpha, bits per sample,
// channels, then the RGBA bytes.
QDBusArgument ImageData(const QImage& image) {
    // Converted first, because the fixed values below (alpha, 8 bits, 4 channels) hold only for
    // this format. A 48 by 48 image gives a stride of 192 and 9216 bytes. QByteArray copies them,
    // so the argument outlives this local image.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    QDBusArgument argument;
    argument.beginStructure();
    argument << rgba.width() << rgba.height() << int(rgba.bytesPerLine()) << true << 8 << 4
             << QByteArray(reinterpret_cast<const char*>(rgba.constBits()),
                           qsizetype(rgba.sizeInBytes()));
    argument.endStructure();
    return argument;
}

} // namespace

const QString NotificationClient::Service = QStringLiteral("org.freedesktop.Notifications");

NotificationClient::NotificationClient(QString name, QObject* parent,
                                       std::function<QDBusConnection()> factory)
    : QObject(parent), appName(std::move(name)), busFactory(std::move(factory)) {}

NotificationClient::~NotificationClient() {
    // Tests the member instead of calling Bus(), which would open a connection just to tear it
    // down.
    if (bus && !listening.isEmpty()) {
        bus->disconnect(listening, Path, Interface, QStringLiteral("ActionInvoked"), this,
                        SLOT(OnActionInvoked(uint, QString)));
        bus->disconnect(listening, Path, Interface, QStringLiteral("NotificationClosed"), this,
                        SLOT(OnNotificationClosed(uint, uint)));
    }
}

QDBusConnection& NotificationClient::Bus() {
    // An empty factory means the session bus. The connection is kept from then on, even when it
    // turned out not to be connected.
    if (!bus)
        bus = busFactory ? busFactory() : QDBusConnection::sessionBus();
    return *bus;
}

void NotificationClient::Show(const Message& message) {
    // The newest request wins: a Show after a Withdraw that is still postponed cancels that
    // withdrawal.
    withdrawWhenShown = false;
    if (busy) {
        waiting = message; // only the latest matters
        return;
    }
    sending = message;
    Send();
}

void NotificationClient::Send() {
    if (!Bus().isConnected()) {
        Q_EMIT Failed(QStringLiteral("no session bus"));
        return;
    }
    // Set only once a call is really made. The early return above leaves it false, since no reply
    // would come to clear it.
    busy = true;
    // Asked every time: the server may have been replaced since.
    auto* call = new QDBusPendingCallWatcher(
        Bus().asyncCall(Call(QStringLiteral("GetCapabilities")), CallTimeoutMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this,
            &NotificationClient::CapabilitiesArrived);
}

void NotificationClient::CapabilitiesArrived(QDBusPendingCallWatcher* call) {
    call->deleteLater();
    const QDBusPendingReply<QStringList> reply = *call;
    if (reply.isError()) {
        // Emitted while busy is still true, so a slot that calls Show only fills the waiting
        // place, and CallDone sends it.
        Q_EMIT Failed(reply.error().message());
        CallDone();
        return;
    }
    capabilities = reply.value();
    // Another server than the one that gave our id (the old one went away
    // and came back, or was replaced) may have given that id to another
    // program's notification: replacing it would take that one's place.
    if (reply.reply().service() != server)
        Forget();
    // Must come after the check above: Forget sets id to 0, and the Notify below then asks for a
    // new notification instead of a replacement.
    const bool actions = capabilities.contains(QStringLiteral("actions"));

    QVariantMap hints;
    if (!sending.DesktopEntry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), sending.DesktopEntry);
    if (!sending.Image.isNull())
        hints.insert(QStringLiteral("image-data"), QVariant::fromValue(ImageData(sending.Image)));
    // Sent to the server that answered, so that the notification and its
    // signals come from one and the same program.
    QDBusMessage notify = QDBusMessage::createMethodCall(reply.reply().service(), Path, Interface,
                                                         QStringLiteral("Notify"));
    // The order and the C++ types form the D-Bus signature susssasa{sv}i, so id must stay a uint
    // and ExpireMs an int. Without the "actions" capability an empty list still fills its place.
    notify << appName << id << sending.AppIcon << sending.Summary << sending.Body
           << (actions ? sending.Actions : QStringList()) << hints << sending.ExpireMs;
    auto* next = new QDBusPendingCallWatcher(Bus().asyncCall(notify, CallTimeoutMs), this);
    connect(next, &QDBusPendingCallWatcher::finished, this, &NotificationClient::NotifyReturned);
}

void NotificationClient::NotifyReturned(QDBusPendingCallWatcher* call) {
    call->deleteLater();
    const QDBusPendingReply<uint> reply = *call;
    if (reply.isError()) {
        Q_EMIT Failed(reply.error().message());
        CallDone();
        return;
    }
    // The id and server are stored before Listen and Shown, because the signal slots compare with
    // id and a slot of Shown may read both.
    id = reply.value();
    server = reply.reply().service();
    Listen(server);
    WatchServer();
    Q_EMIT Shown(id);
    CallDone();
}

// Runs once at the end of each chain. With A under way, Show(B) and Show(C) leave only C waiting,
// and it is sent here. A waiting message and a postponed withdrawal never coexist: Show clears the
// flag, and both withdrawals empty the waiting place.
void NotificationClient::CallDone() {
    busy = false;
    if (waiting) {
        // Emptied before Send, or the next CallDone would send the same message again.
        sending = *std::exchange(waiting, std::nullopt);
        Send();
        return;
    }
    if (withdrawWhenShown) {
        withdrawWhenShown = false;
        Withdraw();
    }
}

void NotificationClient::Withdraw() {
    waiting.reset();
    // A bubble already visible also stays until the chain ends, since the Notify under way may be
    // about to replace it. If that call fails, CallDone still withdraws the earlier id.
    if (busy) {
        withdrawWhenShown = true;
        return;
    }
    if (id == 0)
        return;
    QDBusMessage close = QDBusMessage::createMethodCall(server, Path, Interface,
                                                        QStringLiteral("CloseNotification"));
    // Taking the id out here makes a second Withdraw find 0 and send nothing.
    close << std::exchange(id, 0u);
    // Nobody waits for the answer; the watcher only keeps the call alive.
    auto* call = new QDBusPendingCallWatcher(Bus().asyncCall(close, CallTimeoutMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, call, &QObject::deleteLater);
}

void NotificationClient::WithdrawNow(int timeoutMs) {
    waiting.reset();
    // A bubble still on its way is taken back when its call returns, if
    // there is still a loop to see it.
    withdrawWhenShown = busy;
    // With no connection made yet nothing can be on the screen, and Bus() would open one
    // needlessly.
    if (id == 0 || !bus)
        return;
    QDBusMessage close = QDBusMessage::createMethodCall(server, Path, Interface,
                                                        QStringLiteral("CloseNotification"));
    close << std::exchange(id, 0u);
    // Blocks without running an event loop, so no slot of this object runs during the wait. The
    // outcome is ignored, and a stuck server costs at most timeoutMs.
    Bus().call(close, QDBus::Block, timeoutMs);
}

void NotificationClient::Listen(const QString& uniqueName) {
    if (uniqueName == listening)
        return;
    // The old server's signals are dropped first, with the same arguments they were connected
    // with, as Qt matches on them. Otherwise its ids could be mistaken for those of the new
    // server.
    if (!listening.isEmpty()) {
        Bus().disconnect(listening, Path, Interface, QStringLiteral("ActionInvoked"), this,
                         SLOT(OnActionInvoked(uint, QString)));
        Bus().disconnect(listening, Path, Interface, QStringLiteral("NotificationClosed"), this,
                         SLOT(OnNotificationClosed(uint, uint)));
    }
    listening = uniqueName;
    Bus().connect(listening, Path, Interface, QStringLiteral("ActionInvoked"), this,
                  SLOT(OnActionInvoked(uint, QString)));
    Bus().connect(listening, Path, Interface, QStringLiteral("NotificationClosed"), this,
                  SLOT(OnNotificationClosed(uint, uint)));
}

void NotificationClient::WatchServer() {
    if (watcher)
        return;
    watcher =
        new QDBusServiceWatcher(Service, Bus(), QDBusServiceWatcher::WatchForOwnerChange, this);
    // The old owner is compared because the name may change hands between servers that never
    // showed our notification. If ":1.20" showed it and ":1.45" takes over, oldOwner is ":1.20"
    // and the id is forgotten.
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString& oldOwner, const QString&) {
                if (!server.isEmpty() && oldOwner == server)
                    Forget();
            });
}

void NotificationClient::Forget() {
    // The server that showed it is gone, and the notification with it.
    server.clear();
    if (std::exchange(id, 0u) != 0)
        Q_EMIT Closed();
}

void NotificationClient::OnActionInvoked(uint notification, const QString& key) {
    // The server may announce actions of other programs' notifications too, so the id decides.
    // Zero is ruled out first, as it would match while nothing is shown.
    if (notification != 0 && notification == id)
        Q_EMIT ActionInvoked(key);
}

void NotificationClient::OnNotificationClosed(uint notification, uint) {
    if (notification == 0 || notification != id)
        return;
    // Cleared before the signal, so that a slot calling Show starts a new notification rather than
    // replacing the one that is gone.
    id = 0;
    Q_EMIT Closed();
}
