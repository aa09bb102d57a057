// The desktop alert of changed topics against a notification server of the
// tests' own: what the bubble says, its buttons, and when it goes.
#include "support/gui/FakeNotificationServer.h"

#include "change/TopicChange.h"
#include "platform/gui/NotificationClient.h"
#include "ui/BubbleText.h"
#include "ui/DesktopAlert.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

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
        parts.Change = [this](int index) -> const TopicChange* {
            const auto found = changes.find(index);
            return found == changes.end() ? nullptr : found->second.get();
        };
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

    // A change whose current text is `same` followed by `added`.
    void Changed(int index, const std::string& same, const std::string& added) {
        auto change =
            std::make_shared<TopicChange>(std::make_shared<const std::string>(same),
                                          std::make_shared<const std::string>(same + added));
        const std::string_view text = change->CurrentText();
        change->Pieces = {{ChangeKind::Same, text.substr(0, same.size())},
                          {ChangeKind::Added, text.substr(same.size())}};
        changes[index] = change;
    }

    std::unique_ptr<DesktopAlert> alert;
    std::map<int, std::shared_ptr<TopicChange>> changes;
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
        Add("topic " + std::to_string(i), i == 7 ? tsRead : tsNew);
    Add(""); // no name: its address stands in
    const auto bubble = TurnedNew({0, 1, 2, 3, 4, 5, 6, 8});
    EXPECT_EQ(bubble.Body,
              QStringLiteral("topic 0\ntopic 1\ntopic 2\ntopic 3\ntopic 4\nand 3 more"));
    EXPECT_FALSE(bubble.Actions.contains(QStringLiteral("open"))) << "Open only for one topic";
    EXPECT_TRUE(bubble.Actions.contains(QStringLiteral("show")));

    // A later tick replaces the bubble, which still names every unread
    // topic, the latest first.
    const uint id = alert->Client()->Id();
    EXPECT_EQ(TurnedNew({8}).ReplacesId, id);
    EXPECT_EQ(server->Notifies.back().Body,
              QStringLiteral("http://forum.example/8\ntopic 0\ntopic 1\ntopic 2\ntopic 3\n"
                             "and 3 more"));
}

// Twelve red topics, found over several ticks: the bubble never forgets the
// earlier ones, and one that is read leaves it at once.
TEST_F(DesktopAlertTest, TheBubbleNamesWhatIsUnreadNowTheLatestFirst) {
    for (const char* name : {"alpha", "beta", "gamma", "delta"})
        Add(name, tsRead);
    Add("epsilon"); // new since an earlier run: named after those seen turning new
    topics[2].State = tsNew;
    EXPECT_EQ(TurnedNew({2}).Body, QStringLiteral("gamma\nepsilon"));
    topics[0].State = tsNew;
    topics[3].State = tsNew;
    EXPECT_EQ(TurnedNew({0, 3}).Body, QStringLiteral("alpha\ndelta\ngamma\nepsilon"));
    topics[2].State = tsNew; // a new topic's page changed again
    EXPECT_EQ(TurnedNew({2}).Body, QStringLiteral("gamma\nalpha\ndelta\nepsilon"));
    const uint id = alert->Client()->Id();

    // Reading one updates the bubble that is up; reading one it does not
    // name, or a tick that only kept states, changes nothing.
    qsizetype before = server->Notifies.size();
    alert->TopicRead();
    topics[1].State = tsRead;
    alert->TopicRead();
    QTest::qWait(200);
    EXPECT_EQ(server->Notifies.size(), before);
    topics[0].State = tsRead;
    alert->TopicRead();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->Notifies.size() == before + 1; }, 10000));
    EXPECT_EQ(server->Notifies.back().Body, QStringLiteral("gamma\ndelta\nepsilon"));
    EXPECT_EQ(server->Notifies.back().ReplacesId, id);
    EXPECT_FALSE(server->Notifies.back().Actions.contains(QStringLiteral("open")));

    // Down to one: "Open" comes back, for that one.
    topics[2].State = tsRead;
    topics[4].State = tsRead;
    alert->TopicRead();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->Notifies.size() == before + 2; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alert->Client()->Busy(); }, 10000));
    EXPECT_EQ(server->Notifies.back().Body, QStringLiteral("delta"));
    server->InvokeAction(alert->Client()->Id(), QStringLiteral("open"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 10000));
    EXPECT_EQ(opened, QList<int>{3});
}

TEST_F(DesktopAlertTest, ABubbleTheUserClosedIsNotBroughtBackByARead) {
    Add("first");
    Add("second");
    TurnedNew({0, 1});
    server->SendClosed(alert->Client()->Id(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return alert->Client()->Id() == 0; }, 10000));
    const qsizetype before = server->Notifies.size();
    topics[0].State = tsRead;
    alert->TopicRead();
    QTest::qWait(300);
    EXPECT_EQ(server->Notifies.size(), before);
}

TEST_F(DesktopAlertTest, ADeleteBeforeTheTopicKeepsOpenOnIt) {
    Add("first", tsRead);
    Add("second");
    TurnedNew({1});
    const uint id = alert->Client()->Id();
    // What the monitor's delete does: positions move, then it tells.
    topics.erase(topics.begin());
    alert->TopicRead();
    server->InvokeAction(id, QStringLiteral("open"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 10000));
    EXPECT_EQ(opened, QList<int>{0});
}

TEST_F(DesktopAlertTest, TheEndOfTheProgramTakesTheBubbleBack) {
    Add("first");
    TurnedNew({0});
    const uint id = alert->Client()->Id();
    ASSERT_NE(id, 0u);
    alert->Withdraw();
    EXPECT_EQ(alert->Client()->Id(), 0u);
    // The server here lives in the test's own thread, so it answers only
    // after the wait gave up; a real one answers within it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server->Closes.isEmpty(); }, 10000));
    EXPECT_EQ(server->Closes, QList<uint>{id});
}

// A thread that grew by a post: the bubble tells the post, not the thread.
TEST_F(DesktopAlertTest, OneTopicShowsWhatIsNewUnderItsName) {
    Add("Forum <thread>");
    Changed(0, "First post, long ago\nSecond post\n",
            "A new post: <b>bold</b> & more\nand its second line\n");
    const auto bubble = TurnedNew({0});
    EXPECT_EQ(bubble.Summary, QStringLiteral("Forum <thread>")) << "the title is plain text";
    EXPECT_EQ(bubble.Body, QStringLiteral("A new post: &lt;b&gt;bold&lt;/b&gt; &amp; more\n"
                                          "and its second line"));
    EXPECT_TRUE(bubble.Actions.contains(QStringLiteral("open")));

    // A long post: about BodyChars characters of whole lines, then "…".
    std::string longPost;
    for (int line = 0; line < 30; ++line)
        longPost += "Line " + std::to_string(line) + " of a long post, with some words\n";
    Changed(0, "First post\n", longPost);
    const QString body = TurnedNew({0}).Body;
    EXPECT_TRUE(body.startsWith(QStringLiteral("Line 0 of a long post"))) << body.toStdString();
    EXPECT_TRUE(body.endsWith(QChar(0x2026))) << body.toStdString();
    EXPECT_LE(body.size(), qsizetype(DesktopAlert::BodyChars) + 1);
}

TEST_F(DesktopAlertTest, SeveralTopicsEachWithItsFirstNewLineWhereItFits) {
    Add("alpha");
    Add("beta");
    Add("a name so long that no line of what is new would fit beside it in the bubble at all");
    Changed(0, "old\n", "   New   reply\tin alpha\nmore\n");
    Changed(2, "old\n", "New reply in the long one\n");
    const auto bubble = TurnedNew({0, 1, 2});
    EXPECT_EQ(bubble.Body,
              QStringLiteral("alpha: New reply in alpha\nbeta\na name so long that no line of what "
                             "is new would fit beside it in the bubble at all"));
    EXPECT_EQ(DesktopAlert::NameLine(QStringLiteral("n"), QString(200, QLatin1Char('x'))).size(),
              DesktopAlert::LineChars);
}

// The change is computed after the tick that found it: a bubble that is up
// gets it then.
TEST_F(DesktopAlertTest, AChangeComputedLaterReachesTheBubbleThatIsUp) {
    Add("thread");
    EXPECT_EQ(TurnedNew({0}).Body, QStringLiteral("thread"));
    const uint id = alert->Client()->Id();
    Changed(0, "old post\n", "the new post\n");
    const qsizetype before = server->Notifies.size();
    alert->ChangeReady(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->Notifies.size() == before + 1; }, 10000));
    EXPECT_EQ(server->Notifies.back().Body, QStringLiteral("the new post"));
    EXPECT_EQ(server->Notifies.back().ReplacesId, id);
    // Not for a topic it does not name, nor once it is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alert->Client()->Busy(); }, 10000));
    alert->ChangeReady(5);
    topics[0].State = tsRead;
    alert->ChangeReady(0);
    QTest::qWait(200);
    EXPECT_EQ(server->Notifies.size(), before + 1);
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
    // Every unread topic counts, also "more 3", which this tick did not find.
    EXPECT_EQ(lines[5], QStringLiteral("and 3 more"));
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
