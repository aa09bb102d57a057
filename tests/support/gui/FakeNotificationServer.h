#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>

// A D-Bus daemon of the test's own, so that no test depends on (or
// disturbs) the session's bus and its notification server. It starts no
// service on demand: a notification server installed on the machine stays
// out of it.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    bool Running() const { return !address.isEmpty(); }
    QString Address() const { return address; }
    // A new connection to the bus under `name`.
    QDBusConnection Connect(const QString& name) const;

private:
    QTemporaryDir folder;
    QProcess daemon;
    QString address;
    QStringList names;
};

// A notification server of the tests' own on a PrivateBus: it records every
// call with its exact arguments, can hold its answers back (a slow or stuck
// server) and sends the server's signals on demand.
class FakeNotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notified {
        QString AppName;
        uint ReplacesId = 0;
        QString AppIcon;
        QString Summary;
        QString Body;
        QStringList Actions;
        QVariantMap Hints;
        int ExpireTimeout = 0;
    };

    // Registers as org.freedesktop.Notifications on `connection`.
    explicit FakeNotificationServer(QDBusConnection connection);
    ~FakeNotificationServer() override;
    bool Registered() const { return registered; }
    QString UniqueName() const { return connection.baseService(); }

    QStringList Capabilities{QStringLiteral("actions"), QStringLiteral("body"),
                             QStringLiteral("body-markup")};
    bool HoldAnswers = false; // answer Notify only at ReleaseAnswers()
    void ReleaseAnswers();

    QList<Notified> Notifies;
    QList<uint> Closes;
    int CapabilityCalls = 0;

    void InvokeAction(uint id, const QString& key);
    void SendClosed(uint id, uint reason);

public Q_SLOTS:
    QStringList GetCapabilities();
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout);
    void CloseNotification(uint id);
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);

private:
    QDBusConnection connection;
    bool registered = false;
    uint lastId = 0;
    QList<QPair<QDBusMessage, uint>> held;
};

// A test with its own bus and a fake notification server on it; skips
// where no dbus-daemon can be started.
class NotificationServerTest : public ::testing::Test {
protected:
    void StartServer() {
        bus = std::make_unique<PrivateBus>();
        if (!bus->Running())
            GTEST_SKIP() << "needs dbus-daemon";
        server = std::make_unique<FakeNotificationServer>(bus->Connect(QStringLiteral("server")));
        ASSERT_TRUE(server->Registered());
    }

    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<FakeNotificationServer> server;
};
