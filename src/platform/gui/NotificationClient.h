#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

// One desktop notification at a time, through the freedesktop notification
// server (org.freedesktop.Notifications) on the session bus.
//
// Every call is asynchronous: a slow or stuck server never holds the
// caller's thread, and no bus is even connected to before the first Show.
// A later Show replaces the notification shown before (replaces_id); a Show
// made while the previous call is still under way is sent once it returned.
// Without a server, or with one that fails, nothing is shown and nothing
// else happens. The server's signals are taken only from the connection
// that answered our Notify (its unique name), so no other program on the
// bus can press our notification's buttons. An id is kept only while the
// server that gave it is on the bus.
class NotificationClient : public QObject {
    Q_OBJECT
public:
    struct Message {
        QString Summary;
        QString Body; // already escaped where the body markup would read it
        // Key and label pairs; sent only when the server offers "actions".
        QStringList Actions;
        QString AppIcon;      // an icon name or file; may be empty
        QImage Image;         // sent as "image-data"; may be null
        QString DesktopEntry; // the "desktop-entry" hint; may be empty
        int ExpireMs = -1;    // the server's default
    };

    static constexpr int CallTimeoutMs = 5000;
    static const QString Service;

    // `bus` gives the connection at first use; the default is the session bus.
    explicit NotificationClient(QString appName, QObject* parent = nullptr,
                                std::function<QDBusConnection()> bus = {});
    ~NotificationClient() override;

    void Show(const Message& message);
    // Takes the notification shown back (CloseNotification); one still on
    // its way is taken back as soon as its call returns.
    void Withdraw();
    // The same, for the end of the program: waits up to `timeoutMs` for the
    // server's answer, since no event loop may be left to send the call.
    void WithdrawNow(int timeoutMs);

    // The server's id of the notification shown; 0 when none is.
    uint Id() const { return id; }
    // The unique bus name of the server that showed it.
    QString Server() const { return server; }
    // The capabilities the server gave at the last Show.
    QStringList Capabilities() const { return capabilities; }
    bool Busy() const { return busy; }

Q_SIGNALS:
    // The user invoked an action of the notification shown ("default" for
    // a click on the bubble).
    void ActionInvoked(const QString& key);
    // The notification shown is gone (expired, dismissed or withdrawn).
    void Closed();
    // A Show went through (the server's id) or failed.
    void Shown(uint id);
    void Failed(const QString& error);

private Q_SLOTS:
    // Signals of the server, connected by name: Qt D-Bus knows no other way.
    void OnActionInvoked(uint notification, const QString& key);
    void OnNotificationClosed(uint notification, uint reason);

private:
    QDBusConnection& Bus();
    void Send();
    void CapabilitiesArrived(QDBusPendingCallWatcher* call);
    void NotifyReturned(QDBusPendingCallWatcher* call);
    void Listen(const QString& uniqueName);
    // Forgets the id once the server that gave it leaves the bus: a new
    // server hands the same ids to other programs.
    void WatchServer();
    void Forget();
    void CallDone();

    QString appName;
    std::function<QDBusConnection()> busFactory;
    std::optional<QDBusConnection> bus;
    std::optional<Message> waiting; // to be sent once the call under way returned
    Message sending;
    bool busy = false;
    bool withdrawWhenShown = false;
    uint id = 0;
    QString server;    // unique name of the server that showed `id`
    QString listening; // unique name whose signals we take
    QDBusServiceWatcher* watcher = nullptr;
    QStringList capabilities;
};
