// The desktop alert of changed topics against a notification server of the
// tests' own: what the bubble says, its buttons, and when it goes.
#include "support/gui/FakeNotificationServer.h"

#include "platform/gui/NotificationClient.h"
#include "ui/BubbleText.h"
#include "ui/DesktopAlert.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class DesktopAlertTest : public NotificationServerTest {
protected:
    void SetUp() override {
        StartServer();
        if (IsSkipped() || HasFatalFailure())
            return;
        DesktopAlert::Parts parts;
        parts.Topics = &topics;
        parts.Enabled = [this] { return enabled; };
        parts.OpenTopic = [this](int index) { opened.append(index); };
        parts.ShowMainWindow = [this] { ++shows; };
        auto connect = [this](const QString& name) {
            return new NotificationClient(QStringLiteral("Postwarden"), nullptr,
                                          [this, name] { return bus->Connect(name); });
        };
        alert = std::make_unique<DesktopAlert>(parts, connect(QStringLiteral("alert")),
                                               connect(QStringLiteral("sample")));
    }

    void Add(const std::string& name, uint8_t state = tsNew) {
        AddTopic(topics, name, "", "http://forum.example/" + std::to_string(topics.size()));
        topics.back().State = state;
    }

    // Tells the alert that these topics turned new; the server's record of it.
    FakeNotificationServer::Notified TurnedNew(const QList<int>& indexes) {
        const qsizetype before = server->Notifies.size();
        alert->TopicsTurnedNew(indexes);
        EXPECT_TRUE(QTest::qWaitFor([&] { return server->Notifies.size() > before; }, 10000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !alert->Client()->Busy(); }, 10000));
        return server->Notifies.isEmpty() ? FakeNotificationServer::Notified{}
                                          : server->Notifies.back();
    }

    std::unique_ptr<DesktopAlert> alert;
    TopicArray topics;
    bool enabled = true;
    QList<int> opened;
    int shows = 0;
};

TEST_F(DesktopAlertTest, OneTopicNamedWithOpenAndShow) {
    Add("Q&A <b>forum</b>\t");
    const auto bubble = TurnedNew({0});
    EXPECT_EQ(bubble.AppName, QStringLiteral("Postwarden"));
    EXPECT_EQ(bubble.Summary, QStringLiteral("Postwarden"));
    // Plain text: what the markup would read is escaped.
    EXPECT_EQ(bubble.Body, QStringLiteral("Q&amp;A &lt;b&gt;forum&lt;/b&gt;"));
    EXPECT_EQ(bubble.Actions, (QStringList{QStringLiteral("default"), QStringLiteral("Show"),
                                           QStringLiteral("open"), QStringLiteral("Open"),
                                           QStringLiteral("show"), QStringLiteral("Show")}));
    EXPECT_EQ(bubble.AppIcon, QStringLiteral("postwarden"));
    EXPECT_EQ(bubble.Hints.value(QStringLiteral("desktop-entry")).toString(),
              QStringLiteral("postwarden"));
    EXPECT_TRUE(bubble.Hints.contains(QStringLiteral("image-data")));
}

TEST_F(DesktopAlertTest, ManyTopicsAHandfulThenHowManyMore) {
    for (int i = 0; i < 8; ++i)
        Add("topic " + std::to_string(i));
    Add(""); // no name: its address stands in
    const auto bubble = TurnedNew({0, 1, 2, 3, 4, 5, 6, 8});
    EXPECT_EQ(bubble.Body,
              QStringLiteral("topic 0\ntopic 1\ntopic 2\ntopic 3\ntopic 4\nand 3 more"));
    EXPECT_FALSE(bubble.Actions.contains(QStringLiteral("open"))) << "Open only for one topic";
    EXPECT_TRUE(bubble.Actions.contains(QStringLiteral("show")));

    // A later tick replaces the bubble.
    const uint id = alert->Client()->Id();
    EXPECT_EQ(TurnedNew({8}).ReplacesId, id);
    EXPECT_EQ(server->Notifies.back().Body, QStringLiteral("http://forum.example/8"));
}

TEST_F(DesktopAlertTest, HugeMultiLineAndReversingNamesMakeABoundedHonestBody) {
    // A name of a mebibyte once made a body of four that the server could
    // not read; line breaks in a name made lines of their own, and an
    // override showed a name reversed.
    Add(std::string(1024 * 1024, '<'));
    Add(std::string(3000, 'x') + "\n" + std::string(3000, 'y'));
    Add("line\none\u2028two\rthree");
    Add("invoice\u202Efdp.exe \u2066isolated\u2069");
    for (int i = 0; i < 4; ++i)
        Add("more " + std::to_string(i));
    topics[4].Name.clear();
    topics[4].Url = std::string(1024 * 1024, 'u'); // no name: an address of a mebibyte
    const auto bubble = TurnedNew({0, 1, 2, 3, 4, 5, 6});

    const QStringList lines = bubble.Body.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), DesktopAlert::NamesShown + 1);
    const QString ellipsis(QChar(0x2026));
    // Escaping makes at most six characters of one.
    EXPECT_EQ(lines[0], QStringLiteral("&lt;").repeated(BubbleText::NameLimit) + ellipsis);
    EXPECT_EQ(lines[1], QString(BubbleText::NameLimit, QLatin1Char('x')) + ellipsis);
    EXPECT_EQ(lines[2], QStringLiteral("line one two three"));
    EXPECT_EQ(lines[3], QStringLiteral("invoicefdp.exe isolated"));
    EXPECT_EQ(lines[4], QString(BubbleText::NameLimit, QLatin1Char('u')) + ellipsis);
    EXPECT_EQ(lines[5], QStringLiteral("and 2 more"));
    EXPECT_LE(bubble.Body.size(), (BubbleText::NameLimit * 6 + 2) * (DesktopAlert::NamesShown + 1));
}

TEST_F(DesktopAlertTest, TheButtonsOpenTheTopicOrShowTheWindow) {
    Add("first", tsRead);
    Add("second");
    TurnedNew({1});
    const uint id = alert->Client()->Id();
    QSignalSpy actions(alert->Client(), &NotificationClient::ActionInvoked);

    server->InvokeAction(id, QStringLiteral("open"));
    ASSERT_TRUE(actions.wait(10000));
    EXPECT_EQ(opened, QList<int>{1});
    EXPECT_EQ(shows, 0);

    server->InvokeAction(id, QStringLiteral("show"));
    server->InvokeAction(id, QStringLiteral("default"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return actions.size() == 3; }, 10000));
    EXPECT_EQ(shows, 2);

    // The topic moved (a delete before it): "Open" opens nothing that it
    // did not name, and shows the window instead.
    topics.erase(topics.begin());
    server->InvokeAction(id, QStringLiteral("open"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return actions.size() == 4; }, 10000));
    EXPECT_EQ(opened, QList<int>{1});
    EXPECT_EQ(shows, 3);
}

TEST_F(DesktopAlertTest, WithdrawnOnceNoTopicIsNew) {
    Add("first");
    Add("second");
    TurnedNew({0, 1});
    const uint id = alert->Client()->Id();

    topics[0].State = tsRead;
    alert->TopicRead();
    QTest::qWait(200);
    EXPECT_TRUE(server->Closes.isEmpty()) << "a topic is still new";

    topics[1].State = tsRead;
    alert->TopicRead();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server->Closes.isEmpty(); }, 10000));
    EXPECT_EQ(server->Closes, QList<uint>{id});
}

TEST_F(DesktopAlertTest, OffShowsNothingAndTheSampleShowsAnyway) {
    Add("first");
    enabled = false;
    alert->TopicsTurnedNew({0});
    QTest::qWait(300);
    EXPECT_TRUE(server->Notifies.isEmpty());

    alert->ShowSample();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->Notifies.size() == 1; }, 10000));
    EXPECT_EQ(server->Notifies[0].Summary, QStringLiteral("Postwarden"));
    EXPECT_FALSE(server->Notifies[0].Body.isEmpty());
}

} // namespace
