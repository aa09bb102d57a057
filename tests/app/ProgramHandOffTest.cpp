// One instance per user: a second start hands its URL to the running
// instance, or without one shows the running instance's window.
#include "ProgramUnderTest.h"
#include "platform/InstanceLock.h"
#include "support/TestHttpServer.h"

#include <QColor>
#include <QFile>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

#include <signal.h>

namespace {

// Confirms the open topic dialog with `name` typed into its (empty) name field.
void ConfirmTopicDialog(const QString& window, const QString& name) {
    ProgramUnderTest::TypeInto(window, name);
    ProgramUnderTest::ClickAt(window, AcceptX, AcceptY);
}

TopicTable Topic(const std::string& name, const std::string& url, int32_t countdown) {
    TopicTable topic;
    topic.Name = name;
    topic.Description = name;
    topic.Url = url;
    topic.Countdown = countdown;
    return topic;
}

} // namespace

TEST(ProgramHandOff, SecondStartWithUrlOpensTheDialogInTheRunningInstance) {
    ProgramUnderTest program;
    program.StartMain();
    ASSERT_FALSE(program.WaitForWindow(MainWindow).isEmpty());

    const QString url = QStringLiteral("http://127.0.0.1:9/handed/over?x=1&y=2");
    QProcess& second = program.Start({url});
    ASSERT_TRUE(program.WaitFinished(second));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(program.WindowsOf(program.PidOf(second), QStringLiteral(".*")).isEmpty());

    const QString dialog = program.WaitForWindow(TopicDialog);
    ASSERT_FALSE(dialog.isEmpty()) << "the running instance offers the URL";
    ProgramUnderTest::Screenshot(QStringLiteral("handoff-topic-dialog"));
    EXPECT_NE(program.Setting("IE_URL").find(url.toStdString()), std::string::npos);
    ConfirmTopicDialog(dialog, QStringLiteral("Handed over"));
    ASSERT_TRUE(
        ProgramUnderTest::WaitUntil([&] { return program.Windows(TopicDialog).isEmpty(); }));

    ASSERT_TRUE(program.Signal(SIGTERM));
    const TopicArray topics = program.ReadTopics();
    ASSERT_EQ(topics.size(), 1u);
    EXPECT_EQ(topics[0].Name, "Handed over") << "the name field was empty";
    EXPECT_EQ(topics[0].Url, url.toStdString()) << "the URL field held the handed URL";
    EXPECT_EQ(topics[0].Description, url.toStdString()) << "the description was empty";
}

// A URL handed over while the topic dialog is open waits: the open dialog
// stays as the user has it, and the later URL comes in a new dialog after.
TEST(ProgramHandOff, UrlHandedOverDuringTheDialogComesInANewDialogAfterIt) {
    ProgramUnderTest program;
    program.StartMain();
    ASSERT_FALSE(program.WaitForWindow(MainWindow).isEmpty());
    const QString first = QStringLiteral("http://127.0.0.1:9/first");
    const QString later = QStringLiteral("http://127.0.0.1:9/later");
    ASSERT_TRUE(program.WaitFinished(program.Start({first})));
    const QString dialog = program.WaitForWindow(TopicDialog);
    ASSERT_FALSE(dialog.isEmpty());
    ProgramUnderTest::TypeInto(dialog, QStringLiteral("First"));

    ASSERT_TRUE(program.WaitFinished(program.Start({later})));
    ProgramUnderTest::Pause(1500);
    EXPECT_EQ(program.Windows(TopicDialog), QStringList{dialog}) << "still the one dialog";
    ProgramUnderTest::ClickAt(dialog, AcceptX, AcceptY);

    // The dialog closes and comes back for the waiting URL.
    ProgramUnderTest::Pause(1500);
    const QString again = program.WaitForWindow(TopicDialog);
    ASSERT_FALSE(again.isEmpty()) << "the waiting URL is offered";
    ConfirmTopicDialog(again, QStringLiteral("Later"));
    ASSERT_TRUE(
        ProgramUnderTest::WaitUntil([&] { return program.Windows(TopicDialog).isEmpty(); }));
    ASSERT_TRUE(program.Signal(SIGTERM));

    const TopicArray topics = program.ReadTopics();
    ASSERT_EQ(topics.size(), 2u);
    EXPECT_EQ(topics[0].Name, "First");
    EXPECT_EQ(topics[0].Url, first.toStdString());
    EXPECT_EQ(topics[1].Name, "Later");
    EXPECT_EQ(topics[1].Url, later.toStdString());
}

// Without a usable URL a second start brings back the window that Min hid:
// on a desktop without a tray it is the only way back. Nothing is handed over.
TEST(ProgramHandOff, SecondStartWithoutOneUsableArgumentShowsTheHiddenWindow) {
    ProgramUnderTest program;
    program.StartMain();
    ASSERT_FALSE(program.WaitForWindow(MainWindow).isEmpty());
    program.Signal(SIGTERM); // leaves a settings file behind to compare against
    program.StartMain();
    ASSERT_FALSE(program.WaitForWindow(MainWindow).isEmpty());
    const std::string settingsBefore = ReadFileBytes(program.SettingsFile());

    const std::vector<QStringList> cases = {
        {},
        {QStringLiteral("http://127.0.0.1:9/a"), QStringLiteral("http://127.0.0.1:9/b")},
        {QString()},
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        ProgramUnderTest::ClickAt(program.WaitForWindow(MainWindow), MinX, MinY);
        ASSERT_TRUE(ProgramUnderTest::WaitUntil([&] {
            return program.Windows(MainWindow).isEmpty();
        })) << "Min hides the window";
        ProgramUnderTest::Screenshot(QStringLiteral("second-start-hidden"));

        QProcess& second = program.Start(arguments);
        ASSERT_TRUE(program.WaitFinished(second));
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_FALSE(program.WaitForWindow(MainWindow).isEmpty()) << "the window is back";
        ProgramUnderTest::Screenshot(QStringLiteral("second-start-shown"));
        EXPECT_TRUE(program.Windows(TopicDialog).isEmpty());
        EXPECT_EQ(ReadFileBytes(program.SettingsFile()), settingsBefore) << "no IE_URL written";
    }
    EXPECT_EQ(program.Main().state(), QProcess::Running);
}

// A second start also brings a window that is covered by others to the front.
TEST(ProgramHandOff, RunningInstanceThatDoesNotAnswerIsToldInABox) {
    // Something holds the instance lock but never answers: the start cannot
    // hand its address over, says so in a box, and ends with 1 once the box
    // is closed (the wait for an answer takes ten seconds first).
    ProgramUnderTest program;
    InstanceLock held(QString::fromStdString(program.RuntimeFolder().string()));
    ASSERT_TRUE(held.TryLock());
    QProcess& second = program.Start({QStringLiteral("http://127.0.0.1:9/never-handed")});
    const QString box = program.WaitForWindow(QStringLiteral("^Postwarden$"), 60000);
    ASSERT_FALSE(box.isEmpty());
    ProgramUnderTest::Screenshot(QStringLiteral("second-start-no-answer"));
    EXPECT_EQ(second.state(), QProcess::Running);
    ProgramUnderTest::XDoTool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), box});
    ProgramUnderTest::XDoTool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(program.WaitFinished(second));
    EXPECT_EQ(second.exitCode(), 1);
}

TEST(ProgramHandOff, SecondStartWithoutUrlBringsTheWindowToTheFront) {
    ProgramUnderTest program;
    program.StartMain();
    const QString window = program.WaitForWindow(MainWindow);
    ASSERT_FALSE(window.isEmpty());
    const QRect place = ProgramUnderTest::WindowGeometry(window);
    ASSERT_FALSE(place.isEmpty());
    const QPoint middle = place.center();

    QWidget cover(nullptr, Qt::FramelessWindowHint);
    cover.setAutoFillBackground(true);
    QPalette palette = cover.palette();
    palette.setColor(QPalette::Window, Qt::magenta);
    cover.setPalette(palette);
    cover.setGeometry(place.adjusted(-20, -20, 20, 20));
    cover.show();
    cover.raise();
    auto covered = [&] { return ProgramUnderTest::ScreenColor(middle) == QColor(Qt::magenta); };
    ASSERT_TRUE(ProgramUnderTest::WaitUntil(covered)) << "the test's window covers the program";

    ASSERT_TRUE(program.WaitFinished(program.Start()));
    EXPECT_TRUE(ProgramUnderTest::WaitUntil([&] { return !covered(); }))
        << "the program's window came to the front";
    ProgramUnderTest::Screenshot(QStringLiteral("second-start-in-front"));
}

TEST(ProgramHandOff, TwentyStartsAtOnceLeaveOneInstance) {
    ProgramUnderTest program;
    const QString url = QStringLiteral("http://127.0.0.1:9/many");
    for (int i = 0; i < 20; ++i) {
        program.Start({url});
    }
    auto running = [&] {
        int count = 0;
        for (auto& process : program.Processes()) {
            count += process->Process().state() != QProcess::NotRunning ? 1 : 0;
        }
        return count;
    };
    ASSERT_TRUE(ProgramUnderTest::WaitUntil([&] { return running() == 1; }, 90000));
    ProgramUnderTest::Pause(2000);
    EXPECT_EQ(running(), 1);
    qint64 survivor = 0;
    for (auto& process : program.Processes()) {
        if (process->Process().state() != QProcess::NotRunning) {
            survivor = process->Process().processId();
        } else {
            EXPECT_EQ(process->Process().exitCode(), 0);
        }
    }
    // One topic dialog at a time, in the one instance.
    EXPECT_TRUE(ProgramUnderTest::WaitUntil(
        [&] { return program.WindowsOf(survivor, TopicDialog).size() == 1; }));
    EXPECT_TRUE(QFile::exists(
        QString::fromStdString((program.RuntimeFolder() / "Postwarden.lock").string())));
}

TEST(ProgramHandOff, LockLeftByAKilledInstanceDoesNotBlock) {
    ProgramUnderTest program;
    program.StartMain();
    ASSERT_FALSE(program.WaitForWindow(MainWindow).isEmpty());
    program.Signal(SIGKILL);
    ASSERT_TRUE(std::filesystem::exists(program.RuntimeFolder() / "Postwarden.lock"));
    ASSERT_TRUE(std::filesystem::exists(program.RuntimeFolder() / "Postwarden.socket"));

    program.StartMain();
    ASSERT_FALSE(program.WaitForWindow(MainWindow).isEmpty()) << "the next start runs";
    // And it answers hand-offs on the socket it put in place of the dead one.
    QProcess& second = program.Start({QStringLiteral("http://127.0.0.1:9/after-kill")});
    ASSERT_TRUE(program.WaitFinished(second));
    EXPECT_TRUE(
        ProgramUnderTest::WaitUntil([&] { return program.Windows(TopicDialog).size() == 1; }));
}

// The URL of a first start is offered once the topics are loaded (the new
// topic comes after them) and before "check all at start" makes them due.
TEST(ProgramHandOff, FirstStartWithUrlOffersItAfterTheTopicsAreLoaded) {
    TestHttpServer server;
    server.Set("/one", TestHttpReply::Ok("one"));
    server.Set("/two", TestHttpReply::Ok("two"));
    ProgramUnderTest program;
    program.WriteTopics(
        {Topic("one-topic", server.Url("/one"), 200), Topic("two-topic", server.Url("/two"), 200)});
    program.WriteSettings({{"allurlcheck", "true"}, {"interval", "400"}});
    const QString url = QStringLiteral("http://127.0.0.1:9/first-start");
    program.StartMain({url});
    const QString dialog = program.WaitForWindow(TopicDialog);
    ASSERT_FALSE(dialog.isEmpty());
    ProgramUnderTest::Pause(2000);
    EXPECT_EQ(server.RequestCount(), 0u) << "nothing is made due while the dialog is open";
    ConfirmTopicDialog(dialog, QStringLiteral("Offered"));
    ASSERT_TRUE(
        ProgramUnderTest::WaitUntil([&] { return program.Windows(TopicDialog).isEmpty(); }));
    ASSERT_FALSE(program.WaitForWindow(MainWindow).isEmpty());
    EXPECT_TRUE(server.WaitForRequests(2, std::chrono::seconds(30))) << "then check-all ran";
    ProgramUnderTest::Pause(1500);
    ASSERT_TRUE(program.Signal(SIGTERM));

    const TopicArray topics = program.ReadTopics();
    ASSERT_EQ(topics.size(), 3u);
    EXPECT_EQ(topics[0].Name, "one-topic");
    EXPECT_EQ(topics[1].Name, "two-topic");
    EXPECT_EQ(topics[2].Name, "Offered");
    EXPECT_EQ(topics[2].Url, url.toStdString());
    EXPECT_EQ(topics[0].LastText, "one");
}
