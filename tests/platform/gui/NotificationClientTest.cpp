// The desktop notification adapter against a notification server of the
// tests' own on a bus of the test's own: the exact calls, replacing,
// withdrawing, signals taken only from the server, and a server that is
// missing, failing or slow.
#include "support/gui/FakeNotificationServer.h"

#include "platform/gui/NotificationClient.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

class NotificationClientTest : public NotificationServerTest {
protected:
    void SetUp() override {
        StartServer();
        if (IsSkipped() || HasFatalFailure())
            return;
        client = MakeClient(QStringLiteral("client"));
    }

    std::unique_ptr<NotificationClient> MakeClient(const QString& name) {
        return std::make_unique<NotificationClient>(QStringLiteral("Postwarden"), nullptr,
                                                    [this, name] { return bus->Connect(name); });
    }

    static NotificationClient::Message Sample(const QString& body) {
        NotificationClient::Message message;
        message.Summary = QStringLiteral("Postwarden");
        message.Body = body;
        message.Actions = {QStringLiteral("default"), QStringLiteral("Show"),
                           QStringLiteral("open"), QStringLiteral("Open")};
        message.AppIcon = QStringLiteral("postwarden");
        message.DesktopEntry = QStringLiteral("postwarden");
        QImage image(4, 4, QImage::Format_RGBA8888);
        image.fill(Qt::red);
        message.Image = image;
        return message;
    }

    // Shows `body` and waits for the server's answer; the id it gave.
    uint ShowAndWait(const QString& body) {
        QSignalSpy shown(client.get(), &NotificationClient::Shown);
        client->Show(Sample(body));
        EXPECT_TRUE(shown.wait(10000));
        return client->Id();
    }

    std::unique_ptr<NotificationClient> client;
};

TEST_F(NotificationClientTest, ShowsWithTheExactArgumentsAndReplacesTheEarlierOne) {
    const uint first = ShowAndWait(QStringLiteral("forum &amp; news"));
    ASSERT_NE(first, 0u);
    ASSERT_EQ(server->Notifies.size(), 1);
    const auto& call = server->Notifies[0];
    EXPECT_EQ(call.AppName, QStringLiteral("Postwarden"));
    EXPECT_EQ(call.ReplacesId, 0u);
    EXPECT_EQ(call.AppIcon, QStringLiteral("postwarden"));
    EXPECT_EQ(call.Summary, QStringLiteral("Postwarden"));
    EXPECT_EQ(call.Body, QStringLiteral("forum &amp; news"));
    EXPECT_EQ(call.Actions, (QStringList{QStringLiteral("default"), QStringLiteral("Show"),
                                         QStringLiteral("open"), QStringLiteral("Open")}));
    EXPECT_EQ(call.Hints.value(QStringLiteral("desktop-entry")).toString(),
              QStringLiteral("postwarden"));
    EXPECT_TRUE(call.Hints.contains(QStringLiteral("image-data")));
    EXPECT_EQ(call.ExpireTimeout, -1);
    EXPECT_EQ(client->Server(), server->UniqueName());

    // The next one takes the place of the first instead of piling up.
    EXPECT_EQ(ShowAndWait(QStringLiteral("second")), first);
    ASSERT_EQ(server->Notifies.size(), 2);
    EXPECT_EQ(server->Notifies[1].ReplacesId, first);
}

TEST_F(NotificationClientTest, ActionsOnlyWhereTheServerOffersThem) {
    server->Capabilities = {QStringLiteral("body")};
    ShowAndWait(QStringLiteral("no buttons here"));
    ASSERT_EQ(server->Notifies.size(), 1);
    EXPECT_TRUE(server->Notifies[0].Actions.isEmpty());
}

TEST_F(NotificationClientTest, TakesSignalsOnlyFromTheServerAndForItsOwnNotification) {
    const uint id = ShowAndWait(QStringLiteral("page changed"));
    QSignalSpy actions(client.get(), &NotificationClient::ActionInvoked);
    QSignalSpy closed(client.get(), &NotificationClient::Closed);

    // Another program on the bus sends the same signal: ignored.
    QDBusConnection other = bus->Connect(QStringLiteral("other"));
    QDBusMessage spoof = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
    spoof << id << QStringLiteral("open");
    other.send(spoof);
    // Another program's notification: ignored too.
    server->InvokeAction(id + 100, QStringLiteral("open"));
    server->InvokeAction(id, QStringLiteral("show"));
    ASSERT_TRUE(actions.wait(10000));
    QTest::qWait(200);
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0][0].toString(), QStringLiteral("show"));

    server->SendClosed(id + 100, 1);
    server->SendClosed(id, 1); // expired
    ASSERT_TRUE(closed.wait(10000));
    EXPECT_EQ(closed.size(), 1);
    EXPECT_EQ(client->Id(), 0u);
}

TEST_F(NotificationClientTest, ARestartedServerNeverLosesAnotherProgramsNotificationToOurs) {
    const uint ours = ShowAndWait(QStringLiteral("page changed"));
    ASSERT_NE(ours, 0u);
    QSignalSpy closed(client.get(), &NotificationClient::Closed);

    // The server goes away (a shell restarting, a server reloaded): our
    // notification went with it.
    server.reset();
    ASSERT_TRUE(QTest::qWaitFor([this] { return client->Id() == 0; }, 10000));
    EXPECT_EQ(closed.size(), 1);
    client->Withdraw(); // nothing left to take back

    // A new one starts counting afresh and gives our old id to another
    // program's notification.
    auto restarted =
        std::make_unique<FakeNotificationServer>(bus->Connect(QStringLiteral("server2")));
    ASSERT_TRUE(restarted->Registered());
    QDBusConnection other = bus->Connect(QStringLiteral("other"));
    QDBusMessage notify = QDBusMessage::createMethodCall(
        NotificationClient::Service, QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    notify << QStringLiteral("mail") << 0u << QString() << QStringLiteral("New mail") << QString()
           << QStringList() << QVariantMap() << -1;
    // Asynchronous: the server answers from this very thread.
    QDBusPendingCall pending = other.asyncCall(notify);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 10000));
    const QDBusMessage answer = pending.reply();
    ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
    const uint theirs = answer.arguments().value(0).toUInt();
    ASSERT_EQ(theirs, ours) << "the new server should reuse the id for this test to mean anything";

    // Our next notification is a new one, not a replacement of theirs.
    const uint next = ShowAndWait(QStringLiteral("page changed again"));
    ASSERT_EQ(restarted->Notifies.size(), 2);
    EXPECT_EQ(restarted->Notifies[1].ReplacesId, 0u);
    EXPECT_NE(next, theirs);
    EXPECT_EQ(client->Server(), restarted->UniqueName());
    // Withdrawing ours leaves theirs alone.
    client->Withdraw();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !restarted->Closes.isEmpty(); }, 10000));
    EXPECT_EQ(restarted->Closes, QList<uint>{next});
}

TEST_F(NotificationClientTest, WithdrawClosesTheNotificationShown) {
    const uint id = ShowAndWait(QStringLiteral("page changed"));
    client->Withdraw();
    EXPECT_EQ(client->Id(), 0u);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !server->Closes.isEmpty(); }, 10000));
    EXPECT_EQ(server->Closes, QList<uint>{id});
    // Nothing shown: nothing to take back.
    client->Withdraw();
    QTest::qWait(200);
    EXPECT_EQ(server->Closes.size(), 1);
}

TEST_F(NotificationClientTest, ASlowServerNeverHoldsTheCaller) {
    server->HoldAnswers = true;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);

    QElapsedTimer clock;
    clock.start();
    client->Show(Sample(QStringLiteral("first")));
    client->Show(Sample(QStringLiteral("second")));
    client->Show(Sample(QStringLiteral("third")));
    ASSERT_TRUE(QTest::qWaitFor([this] { return server->Notifies.size() == 1; }, 10000));
    // While the server sits on its answer the event loop goes on.
    QTest::qWait(300);
    EXPECT_GT(ticks, 5);
    EXPECT_TRUE(client->Busy());
    EXPECT_EQ(server->Notifies.size(), 1) << "the next call went out before the answer";

    // Once it answers, only the latest waiting one follows, as a replacement.
    server->ReleaseAnswers();
    ASSERT_TRUE(QTest::qWaitFor([this] { return server->Notifies.size() == 2; }, 10000));
    EXPECT_EQ(server->Notifies[1].Body, QStringLiteral("third"));
    EXPECT_EQ(server->Notifies[1].ReplacesId, server->Notifies.size() ? 1u : 0u);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !client->Busy() && client->Id() != 0; }, 10000));

    // Withdrawn while its call is on its way: closed as soon as it arrives.
    server->HoldAnswers = true;
    client->Show(Sample(QStringLiteral("fourth")));
    ASSERT_TRUE(QTest::qWaitFor([this] { return server->Notifies.size() == 3; }, 10000));
    client->Withdraw();
    server->ReleaseAnswers();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !server->Closes.isEmpty(); }, 10000));
    EXPECT_EQ(client->Id(), 0u);
}

TEST_F(NotificationClientTest, NoServerOrNoBusShowsNothingAndSaysSo) {
    server.reset(); // the name is free: nobody serves notifications
    QSignalSpy failed(client.get(), &NotificationClient::Failed);
    client->Show(Sample(QStringLiteral("nobody listens")));
    ASSERT_TRUE(failed.wait(10000));
    EXPECT_EQ(client->Id(), 0u);
    EXPECT_FALSE(client->Busy());
    client->Withdraw(); // harmless

    NotificationClient noBus(QStringLiteral("Postwarden"), nullptr, [] {
        return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                             QStringLiteral("nowhere"));
    });
    QSignalSpy noBusFailed(&noBus, &NotificationClient::Failed);
    noBus.Show(Sample(QStringLiteral("no bus at all")));
    EXPECT_EQ(noBusFailed.size(), 1);
    EXPECT_EQ(noBus.Id(), 0u);
    QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
}

} // namespace
