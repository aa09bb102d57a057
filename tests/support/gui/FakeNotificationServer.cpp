/*
 * Starts a private dbus-daemon and puts a scripted notification service on it. PrivateBus writes a
 * configuration, starts the daemon and reads its address, from which Connect() makes named
 * connections. FakeNotificationServer claims the notification name on such a connection, records
 * the calls it gets and answers at once or, while HoldAnswers is set, at ReleaseAnswers(). Signals
 * go out when a test asks for them or a client closes a notification.
 */
#include "support/gui/FakeNotificationServer.h"

#include <QFile>
#include <QStandardPaths>

namespace {
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

// Each early return leaves address empty, which is how Running() tells that there is no bus.
PrivateBus::PrivateBus() {
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        return;
    if (!folder.isValid())
        return;
    const QString config = folder.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QStringLiteral(
                   "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                   "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                   "<auth>EXTERNAL</auth><policy context=\"default\">"
                   "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                   "<allow own=\"*\"/></policy></busconfig>\n")
                   .arg(folder.path())
                   .toUtf8());
    file.close();
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                  QStringLiteral("--nopidfile"), QStringLiteral("--print-address")});
    if (!daemon.waitForStarted(10000))
        return;
    // Waits for a whole line, as the address may come in pieces; a daemon that exits ends the loop
    // too, and the address then stays empty.
    while (daemon.state() == QProcess::Running && !daemon.canReadLine())
        daemon.waitForReadyRead(10000);
    address = QString::fromLocal8Bit(daemon.readLine()).trimmed();
}

PrivateBus::~PrivateBus() {
    // Qt keeps named connections in a table of its own, so they last until they are dropped by
    // name.
    for (const QString& name : names)
        QDBusConnection::disconnectFromBus(name);
    if (daemon.state() != QProcess::NotRunning) {
        daemon.terminate();
        daemon.waitForFinished(5000);
    }
}

QDBusConnection PrivateBus::Connect(const QString& name) const {
    // Noted for the destructor, although the method is const to its callers.
    const_cast<QStringList&>(names).append(name);
    return QDBusConnection::connectToBus(address, name);
}

FakeNotificationServer::FakeNotificationServer(QDBusConnection bus) : connection(bus) {
    // The object is exported before the name is claimed, so a client that sees the name appear
    // finds the object there.
    registered = connection.registerObject(Path, this, QDBusConnection::ExportAllSlots) &&
                 connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

FakeNotificationServer::~FakeNotificationServer() {
    connection.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    connection.unregisterObject(Path);
}

QStringList FakeNotificationServer::GetCapabilities() {
    ++CapabilityCalls;
    return Capabilities;
}

uint FakeNotificationServer::Notify(const QString& appName, uint replacesId, const QString& appIcon,
                                    const QString& summary, const QString& body,
                                    const QStringList& actions, const QVariantMap& hints,
                                    int expireTimeout) {
    Notifies.append({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout});
    // A replacement keeps its id and uses up no new one: calls with 0, 0 and 1 get the ids 1, 2
    // and 1, and lastId stays 2.
    const uint id = replacesId != 0 ? replacesId : ++lastId;
    if (HoldAnswers) {
        // A delayed reply makes Qt ignore the return value below; the stored message is needed to
        // answer the call later.
        setDelayedReply(true);
        held.append({message(), id});
    }
    return id;
}

void FakeNotificationServer::ReleaseAnswers() {
    // Calls that come from now on are answered at once; the held ones follow in order of arrival.
    HoldAnswers = false;
    for (const auto& [call, id] : held)
        connection.send(call.createReply(QVariant::fromValue(id)));
    held.clear();
}

void FakeNotificationServer::CloseNotification(uint id) {
    Closes.append(id);
    // Reason 3 is the notification specification's code for a close by CloseNotification.
    SendClosed(id, 3);
}

QString FakeNotificationServer::GetServerInformation(QString& vendor, QString& version,
                                                     QString& specVersion) {
    // Over D-Bus the return value comes first, then these reference parameters as further results.
    vendor = QStringLiteral("tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake");
}

void FakeNotificationServer::InvokeAction(uint id, const QString& key) {
    QDBusMessage signal =
        QDBusMessage::createSignal(Path, Interface, QStringLiteral("ActionInvoked"));
    signal << id << key;
    connection.send(signal);
}

void FakeNotificationServer::SendClosed(uint id, uint reason) {
    QDBusMessage signal =
        QDBusMessage::createSignal(Path, Interface, QStringLiteral("NotificationClosed"));
    signal << id << reason;
    connection.send(signal);
}
