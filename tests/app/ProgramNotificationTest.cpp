// The whole program against the desktop session's real notification server
// (dunst): a changed page gives one bubble naming the topic, a second change
// replaces it, and "Open" in the bubble opens the topic and marks it read.
#include "ProgramUnderTest.h"
#include "support/ChildProcess.h"
#include "support/TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <signal.h>

#include <string>

namespace {

TopicTable Topic(const std::string& name, const std::string& url, const std::string& lastText) {
    TopicTable topic;
    topic.Name = name;
    topic.Url = url;
    topic.State = tsRead;
    topic.LastText = lastText;
    topic.LastLength = static_cast<int32_t>(lastText.size());
    return topic;
}

QString RunTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

int DisplayedBubbles() {
    return RunTool(QStringLiteral("dunstctl"),
                   {QStringLiteral("count"), QStringLiteral("displayed")})
        .toInt();
}

// Everything said to the notification server on the session's bus, as
// dbus-monitor prints it.
class BusWatch {
public:
    BusWatch() {
        watcher.Start(
            QStringLiteral("stdbuf"),
            {QStringLiteral("-oL"), QStringLiteral("dbus-monitor"), QStringLiteral("--session"),
             QStringLiteral("type='method_call',interface='org.freedesktop.Notifications'")});
    }
    QString Text() {
        seen += QString::fromUtf8(watcher.Process().readAllStandardOutput());
        return seen;
    }
    // The Notify calls seen so far, each as the text of its arguments.
    QStringList Notifies() {
        QStringList calls = Text().split(QStringLiteral("method call"));
        QStringList out;
        for (const QString& call : calls)
            if (call.contains(QStringLiteral("member=Notify")))
                out << call;
        return out;
    }

private:
    ChildProcess watcher;
    QString seen;
};

TEST(ProgramNotification, ChangedPageGivesOneBubbleThatOpensTheTopic) {
    if (qEnvironmentVariable("POSTWARDEN_NOTIFY") != QLatin1String("dunst"))
        GTEST_SKIP() << "needs the desktop session's dunst (scripts/desktop-session)";

    TestHttpServer server;
    server.Set("/thread",
               TestHttpReply::Ok("<p>A first reply, long enough to count as a change.</p>"));
    ProgramUnderTest program;
    program.WriteTopics({Topic("Quiet page", server.Url("/quiet"), "quiet"),
                         Topic("Forum <thread> & co", server.Url("/thread"), "old text")});
    server.Set("/quiet", TestHttpReply::Ok("quiet"));
    program.WriteSettings({{"allurlCheck", "true"}, {"InterVal", "2"}, {"FlashCheck", "true"}});
    // The desktop's opener, standing in for the browser: it writes down what
    // it was asked to open.
    const QString opened = QString::fromStdString((program.TempFolder() / "opened.txt").string());
    const QString bin = QString::fromStdString((program.TempFolder() / "bin").string());
    QDir().mkpath(bin);
    QFile opener(bin + QStringLiteral("/xdg-open"));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    opener.write(QStringLiteral("#!/bin/sh\necho \"$1\" >> '%1'\n").arg(opened).toUtf8());
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    program.Environment().insert(QStringLiteral("PATH"),
                                 bin + QLatin1Char(':') + qEnvironmentVariable("PATH"));
    program.Environment().remove(QStringLiteral("BROWSER"));
    const QString pick =
        qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/dunst-menu-pick");
    QFile::remove(pick);

    // Bubbles that earlier programs in this session left up.
    RunTool(QStringLiteral("dunstctl"), {QStringLiteral("close-all")});
    ASSERT_TRUE(ProgramUnderTest::WaitUntil([] { return DisplayedBubbles() == 0; }, 10000));

    BusWatch bus;
    // The watch is on once the bus greets it.
    ASSERT_TRUE(ProgramUnderTest::WaitUntil([&] { return !bus.Text().isEmpty(); }, 10000));
    program.StartMain();
    ASSERT_FALSE(program.WaitForWindow(MainWindow).isEmpty());

    // The first check finds the page changed: one bubble naming the topic.
    ASSERT_TRUE(ProgramUnderTest::WaitUntil([&] { return bus.Notifies().size() == 1; }, 30000))
        << bus.Text().toStdString();
    ASSERT_TRUE(ProgramUnderTest::WaitUntil([] { return DisplayedBubbles() == 1; }, 10000));
    const QString first = bus.Notifies()[0];
    EXPECT_TRUE(first.contains(QStringLiteral("string \"Forum &lt;thread&gt; &amp; co\"")))
        << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("uint32 0"))) << "a new bubble replaces nothing";
    EXPECT_TRUE(first.contains(QStringLiteral("string \"open\""))) << first.toStdString();
    EXPECT_FALSE(first.contains(QStringLiteral("Quiet page")));
    ProgramUnderTest::Screenshot(QStringLiteral("notification-bubble"));

    // The page changes again: the bubble is replaced, not joined by another.
    server.Set("/thread", TestHttpReply::Ok("<p>A second reply, again long enough to count as a "
                                            "change of the page.</p>"));
    // (A bubble that is up is also updated once the change is computed, so
    // more than one call may come.)
    ASSERT_TRUE(ProgramUnderTest::WaitUntil([&] { return bus.Notifies().size() >= 2; }, 30000));
    const QString second = bus.Notifies()[1];
    const QRegularExpression replaces(QStringLiteral("string \"Postwarden\"\\s+uint32 (\\d+)"));
    const QRegularExpressionMatch match = replaces.match(second);
    ASSERT_TRUE(match.hasMatch()) << second.toStdString();
    EXPECT_NE(match.captured(1), QStringLiteral("0")) << "the second bubble replaces the first";
    ProgramUnderTest::Pause(500);
    EXPECT_EQ(DisplayedBubbles(), 1);

    // "Open" in the bubble's menu, as a person picks it: the topic opens in
    // the browser and turns read, and the bubble goes.
    QFile pickFile(pick);
    ASSERT_TRUE(pickFile.open(QIODevice::WriteOnly));
    pickFile.write("Open");
    pickFile.close();
    RunTool(QStringLiteral("dunstctl"), {QStringLiteral("context")});
    // The menu opens after dunstctl returned: the pick stays until it acted.
    const bool wasOpened =
        ProgramUnderTest::WaitUntil([&] { return QFile::exists(opened); }, 20000);
    QFile::remove(pick);
    ASSERT_TRUE(wasOpened);
    ASSERT_TRUE(ProgramUnderTest::WaitUntil([] { return DisplayedBubbles() == 0; }, 10000));
    QFile openedFile(opened);
    ASSERT_TRUE(openedFile.open(QIODevice::ReadOnly));
    // The browser is taken to the new passage; the stored address stays.
    EXPECT_EQ(
        QString::fromUtf8(openedFile.readAll()).trimmed(),
        QString::fromStdString(server.Url("/thread")) +
            QStringLiteral("#:~:text=A%20second%20reply%2C%20again,change%20of%20the%20page."));

    ASSERT_TRUE(program.Signal(SIGTERM));
    const TopicArray topics = program.ReadTopics();
    ASSERT_EQ(topics.size(), 2u);
    EXPECT_EQ(topics[1].State, tsRead) << "opened from the bubble, so read";
}

// A bubble whose buttons would reach nobody goes with the program.
TEST(ProgramNotification, TheBubbleEndsWithTheProgram) {
    if (qEnvironmentVariable("POSTWARDEN_NOTIFY") != QLatin1String("dunst"))
        GTEST_SKIP() << "needs the desktop session's dunst (scripts/desktop-session)";
    TestHttpServer server;
    server.Set("/thread",
               TestHttpReply::Ok("<p>A first reply, long enough to count as a change.</p>"));
    ProgramUnderTest program;
    program.WriteTopics({Topic("Forum thread", server.Url("/thread"), "old text")});
    program.WriteSettings({{"allurlCheck", "true"}, {"InterVal", "2"}, {"FlashCheck", "true"}});
    RunTool(QStringLiteral("dunstctl"), {QStringLiteral("close-all")});
    ASSERT_TRUE(ProgramUnderTest::WaitUntil([] { return DisplayedBubbles() == 0; }, 10000));

    program.StartMain();
    ASSERT_FALSE(program.WaitForWindow(MainWindow).isEmpty());
    ASSERT_TRUE(ProgramUnderTest::WaitUntil([] { return DisplayedBubbles() == 1; }, 30000));
    ASSERT_TRUE(program.Signal(SIGTERM));
    // Well before the server's own timeout would take it.
    EXPECT_TRUE(ProgramUnderTest::WaitUntil([] { return DisplayedBubbles() == 0; }, 3000))
        << "the bubble outlived the program";
    const TopicArray topics = program.ReadTopics();
    ASSERT_EQ(topics.size(), 1u);
    EXPECT_EQ(topics[0].State, tsNew);
}

// A thread that grows by a post: the bubble tells the post, not the thread;
// after a crash and a restart the topic is still new, and a second post
// before it is read shows both.
TEST(ProgramNotification, TheBubbleTellsTheNewPostsAcrossACrash) {
    if (qEnvironmentVariable("POSTWARDEN_NOTIFY") != QLatin1String("dunst"))
        GTEST_SKIP() << "needs the desktop session's dunst (scripts/desktop-session)";
    const std::string old = "<html><body><div>Old post one, from long ago.</div>"
                            "<div>Old post two, also old.</div>";
    const std::string first = "<div>First new post: the fix works.</div>";
    const std::string second = "<div>Second new post: thanks!</div>";
    TestHttpServer server;
    server.Set("/thread", TestHttpReply::Ok(old + "</body></html>"));
    ProgramUnderTest program;
    program.Environment().insert(QStringLiteral("POSTWARDEN_TICK_SAVE_SECONDS"),
                                 QStringLiteral("1"));
    TopicTable topic; // never checked: the first check is its baseline
    topic.Name = "Thread";
    topic.Url = server.Url("/thread");
    program.WriteTopics({topic});
    program.WriteSettings({{"allurlCheck", "true"}, {"InterVal", "2"}, {"FlashCheck", "true"}});
    RunTool(QStringLiteral("dunstctl"), {QStringLiteral("close-all")});
    BusWatch bus;
    ASSERT_TRUE(ProgramUnderTest::WaitUntil([&] { return !bus.Text().isEmpty(); }, 10000));

    program.StartMain();
    ASSERT_FALSE(program.WaitForWindow(MainWindow).isEmpty());
    const size_t baseline = server.RequestCount();
    ASSERT_TRUE(server.WaitForRequests(baseline + 1));
    ASSERT_TRUE(ProgramUnderTest::WaitUntil([&] { return server.RequestCount() > baseline + 1; }));
    server.Set("/thread", TestHttpReply::Ok(old + first + "</body></html>"));
    ASSERT_TRUE(ProgramUnderTest::WaitUntil([&] {
        const QStringList calls = bus.Notifies();
        return !calls.isEmpty() && calls.back().contains(QStringLiteral("First new post"));
    })) << bus.Text().toStdString();
    const QString told = bus.Notifies().back();
    EXPECT_TRUE(told.contains(QStringLiteral("string \"First new post: the fix works.\"")))
        << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("Old post"))) << told.toStdString();
    ProgramUnderTest::Screenshot(QStringLiteral("bubble-new-post"));

    // The tick's save comes within its wait; then the crash.
    ProgramUnderTest::Pause(3000);
    ASSERT_TRUE(program.Signal(SIGKILL));
    ASSERT_EQ(program.ReadTopics().at(0).State, tsNew);

    server.Set("/thread", TestHttpReply::Ok(old + first + second + "</body></html>"));
    program.StartMain();
    ASSERT_FALSE(program.WaitForWindow(MainWindow).isEmpty());
    ASSERT_TRUE(ProgramUnderTest::WaitUntil([&] {
        const QStringList calls = bus.Notifies();
        return !calls.isEmpty() && calls.back().contains(QStringLiteral("Second new post"));
    })) << bus.Text().toStdString();
    const QString both = bus.Notifies().back();
    EXPECT_TRUE(both.contains(QStringLiteral("First new post"))) << both.toStdString();
    EXPECT_FALSE(both.contains(QStringLiteral("Old post"))) << both.toStdString();
    ASSERT_TRUE(program.Signal(SIGTERM));
    EXPECT_EQ(program.ReadTopics().at(0).State, tsNew);
}

} // namespace
