// The messages between instances: only the fixed messages count, a live
// listener is never replaced, and the socket is the user's alone.
#include "platform/InstanceChannel.h"
#include "support/Patience.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

// Channels given the same folder use the same socket, so this is what ties the "running" and the
// "second" instance of a test together. A new temp folder for each test keeps them away from a
// program in use.
QString Folder(const TempDir& dir) {
    return QString::fromStdString(dir.Path().string());
}

// Writes the given pieces over one connection, one write each, then hangs up.
void SendRaw(const QString& path, const std::vector<QByteArray>& pieces) {
    QLocalSocket socket;
    socket.connectToServer(path);
    // A failed ASSERT leaves this helper but not the test that called it; the caller's own counts
    // then show the failure.
    ASSERT_TRUE(socket.waitForConnected(3000));
    for (const QByteArray& piece : pieces) {
        socket.write(piece);
        socket.waitForBytesWritten(3000);
        // The pause runs the event loop, so a listener on this thread can read one piece before
        // the next is written. Without it the pieces could arrive as one, and the split cases
        // would test nothing.
        QTest::qWait(50);
    }
    socket.disconnectFromServer();
}

} // namespace

TEST(InstanceChannel, MessageFromASecondStartArrives) {
    TempDir dir;
    InstanceChannel running(Folder(dir));
    ASSERT_TRUE(running.Listen());
    // The spy is attached before anything is sent, so an early signal cannot be missed.
    QSignalSpy spy(&running, &InstanceChannel::AddUrlRequested);

    InstanceChannel second(Folder(dir));
    // The listener lives on this same thread, and its signal is waited for afterwards through the
    // event loop. The result of the send tells that the message was handed over, and the spy tells
    // that it was understood.
    EXPECT_TRUE(second.SendAddUrl(2s));
    EXPECT_TRUE(QTest::qWaitFor([&] { return spy.count() == 1; }, WaitMs));
    EXPECT_TRUE(second.SendAddUrl(2s));
    EXPECT_TRUE(QTest::qWaitFor([&] { return spy.count() == 2; }, WaitMs));
    // The count is already 2 here. The extra wait gives a wrongly repeated signal time to turn up
    // before the final check.
    QTest::qWait(300);
    EXPECT_EQ(spy.count(), 2);
}

TEST(InstanceChannel, ShowWindowRequestIsItsOwnMessage) {
    TempDir dir;
    InstanceChannel running(Folder(dir));
    ASSERT_TRUE(running.Listen());
    QSignalSpy spy(&running, &InstanceChannel::AddUrlRequested);
    QSignalSpy shows(&running, &InstanceChannel::ShowWindowRequested);
    EXPECT_TRUE(InstanceChannel(Folder(dir)).SendShowWindow(2s));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows.count() == 1; }, WaitMs));
    EXPECT_TRUE(InstanceChannel(Folder(dir)).SendAddUrl(2s));
    EXPECT_TRUE(QTest::qWaitFor([&] { return spy.count() == 1; }, WaitMs));
    // Both messages have arrived by now. The wait and the two exact counts show that neither
    // message also raises the other's signal.
    QTest::qWait(300);
    EXPECT_EQ(shows.count(), 1);
    EXPECT_EQ(spy.count(), 1);
}

struct RawCase {
    const char* what;
    std::vector<QByteArray> pieces;
    int expected;
    // Zero by default, so rows about the add message or about plain garbage can leave it out.
    int expectedShows = 0;
};

TEST(InstanceChannel, OnlyTheFixedMessagesCountAndNothingElseIsRead) {
    const QByteArray message(InstanceChannel::AddUrlMessage);
    const QByteArray show(InstanceChannel::ShowWindowMessage);
    // At most one message counts for a connection, and it is the first: a show followed by an add
    // gives one show, and the other order gives one add. What comes after a complete message is
    // dropped, be it a URL or the same message again. A message short of its last byte counts for
    // nothing, and so does a connection that sends no byte.
    const std::vector<RawCase> cases = {
        {"the message", {message}, 1},
        {"the message in pieces", {message.left(3), message.mid(3)}, 1},
        {"a URL after the message is ignored", {message + "http://elsewhere.example/"}, 1},
        {"twice on one connection counts once", {message + message}, 1},
        {"other text", {"hello there\n"}, 0},
        {"a wrong byte inside", {"WM_ADDURX\n"}, 0},
        {"a good start then garbage", {message.left(4), "xxxxxxxxxxxxxxxxxxxx"}, 0},
        {"a cut message", {message.left(message.size() - 1)}, 0},
        {"nothing at all", {}, 0},
        {"zero bytes", {QByteArray(64, '\0')}, 0},
        {"the show message", {show}, 0, 1},
        {"the show message in pieces", {show.left(1), show.mid(1, 4), show.mid(5)}, 0, 1},
        {"only the first message of a connection counts", {show + message}, 0, 1},
        {"a hand-off first, a show after it", {message + show}, 1, 0},
        {"the two run together", {"SHOWURL\n"}, 0, 0},
        {"a cut show message", {show.left(show.size() - 1)}, 0, 0},
    };
    TempDir dir;
    // One listener serves the whole table, so a row that upset it would spoil the rows after it.
    // The send after the loop makes sure that it still answers at the end.
    InstanceChannel running(Folder(dir));
    ASSERT_TRUE(running.Listen());
    for (const RawCase& c : cases) {
        SCOPED_TRACE(c.what);
        // New spies for each row start again at zero, so the expected numbers belong to one
        // connection.
        QSignalSpy spy(&running, &InstanceChannel::AddUrlRequested);
        QSignalSpy shows(&running, &InstanceChannel::ShowWindowRequested);
        SendRaw(running.SocketPath(), c.pieces);
        // Rows that expect nothing have no signal to wait for and go straight to the fixed pause.
        // Rows that expect one stop waiting as soon as it comes.
        if (c.expected > 0 || c.expectedShows > 0) {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return spy.count() >= c.expected && shows.count() >= c.expectedShows; },
                WaitMs));
        }
        QTest::qWait(300);
        // The wait above accepts "at least"; this check after the pause is exact and catches a
        // message that was counted twice.
        EXPECT_EQ(spy.count(), c.expected);
        EXPECT_EQ(shows.count(), c.expectedShows);
    }
    // Still answering afterwards.
    QSignalSpy spy(&running, &InstanceChannel::AddUrlRequested);
    EXPECT_TRUE(InstanceChannel(Folder(dir)).SendAddUrl(2s));
    EXPECT_TRUE(QTest::qWaitFor([&] { return spy.count() == 1; }, WaitMs));
}

TEST(InstanceChannel, SilentPeerIsDroppedAndOthersStillGetThrough) {
    TempDir dir;
    InstanceChannel running(Folder(dir));
    ASSERT_TRUE(running.Listen());
    QSignalSpy spy(&running, &InstanceChannel::AddUrlRequested);
    QLocalSocket silent;
    silent.connectToServer(running.SocketPath());
    ASSERT_TRUE(silent.waitForConnected(3000));
    // Sent while the silent peer still holds its connection, which shows that the listener does
    // not serve its peers strictly one after another.
    EXPECT_TRUE(InstanceChannel(Folder(dir)).SendAddUrl(2s));
    EXPECT_TRUE(QTest::qWaitFor([&] { return spy.count() == 1; }, WaitMs));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The short wait lets this end of the connection notice the hang-up, while `qWaitFor`
            // runs the event loop in which the listener cuts the peer off. Both ends live on this
            // thread, so both need their turn.
            silent.waitForReadyRead(10);
            return silent.state() == QLocalSocket::UnconnectedState;
        },
        20000))
        << "a peer that says nothing is cut off";
}

TEST(InstanceChannel, ManySecondStartsAtOnceAreEachHeard) {
    TempDir dir;
    InstanceChannel running(Folder(dir));
    ASSERT_TRUE(running.Listen());
    QSignalSpy spy(&running, &InstanceChannel::AddUrlRequested);
    QSignalSpy shows(&running, &InstanceChannel::ShowWindowRequested);
    // One of them stays connected without a word the whole time.
    QLocalSocket silent;
    silent.connectToServer(running.SocketPath());
    ASSERT_TRUE(silent.waitForConnected(3000));
    // Every third sender asks for the window: numbers 0, 3, 6 and 9 of the 12. That makes 4 shows
    // and 8 adds, the numbers checked at the end.
    constexpr int Senders = 12;
    std::atomic<int> sent{0};
    std::vector<std::thread> senders;
    for (int i = 0; i < Senders; ++i) {
        // Each thread makes its own channel, because Qt's sockets belong to the thread that uses
        // them. `i` is captured by value, since the loop goes on changing it.
        senders.emplace_back([&, i] {
            InstanceChannel second(Folder(dir));
            if (i % 3 == 0 ? second.SendShowWindow(10s) : second.SendAddUrl(10s))
                ++sent;
        });
    }
    // The event loop has to run while the senders work. Joining them first would block this
    // thread, and with it the listener they are talking to.
    EXPECT_TRUE(QTest::qWaitFor([&] { return spy.count() + shows.count() == Senders; }, 20000));
    for (std::thread& sender : senders)
        sender.join();
    EXPECT_EQ(sent.load(), Senders);
    EXPECT_EQ(shows.count(), Senders / 3);
    EXPECT_EQ(spy.count(), Senders - Senders / 3);
}

TEST(InstanceChannel, LiveListenerIsNeverReplaced) {
    TempDir dir;
    InstanceChannel running(Folder(dir));
    ASSERT_TRUE(running.Listen());
    QSignalSpy spy(&running, &InstanceChannel::AddUrlRequested);

    InstanceChannel intruder(Folder(dir));
    EXPECT_TRUE(intruder.SomeoneListens());
    // The refused channel must also not think that it listens. The message sent afterwards proves
    // that the attempt left the first listener's socket in place.
    EXPECT_FALSE(intruder.Listen());
    EXPECT_FALSE(intruder.IsListening());

    EXPECT_TRUE(InstanceChannel(Folder(dir)).SendAddUrl(2s));
    EXPECT_TRUE(QTest::qWaitFor([&] { return spy.count() == 1; }, WaitMs))
        << "the first listener still gets the message";
}

TEST(InstanceChannel, LeftoverSocketOfADeadInstanceIsReplaced) {
    TempDir dir;
    InstanceChannel channel(Folder(dir));
    {
        // A server whose file stays behind, as after kill -9.
        QLocalServer dead;
        ASSERT_TRUE(dead.listen(channel.SocketPath()));
        dead.close();
    }
    // Puts a plain file under the socket's name. Nothing accepts a connection there, so
    // `SomeoneListens` says no, and `Listen` has to clear the name before it can take it.
    WriteFileBytes(dir / "Postwarden.socket", "left over");
    EXPECT_FALSE(channel.SomeoneListens());
    ASSERT_TRUE(channel.Listen());
    QSignalSpy spy(&channel, &InstanceChannel::AddUrlRequested);
    EXPECT_TRUE(InstanceChannel(Folder(dir)).SendAddUrl(2s));
    EXPECT_TRUE(QTest::qWaitFor([&] { return spy.count() == 1; }, WaitMs));
}

TEST(InstanceChannel, SocketIsTheUsersAlone) {
    TempDir dir;
    InstanceChannel channel(Folder(dir));
    ASSERT_TRUE(channel.Listen());
    struct stat info {};
    ASSERT_EQ(::stat(channel.SocketPath().toLocal8Bit().constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // No bit for the group or for others may be set, since on Linux connecting to a socket file
    // needs write permission on it.
    EXPECT_EQ(info.st_mode & (S_IRWXG | S_IRWXO), 0u);
    EXPECT_EQ(info.st_uid, ::getuid());
}

TEST(InstanceChannel, SecondStartWaitsForAnInstanceThatIsStillStarting) {
    TempDir dir;
    InstanceChannel running(Folder(dir));
    QSignalSpy spy(&running, &InstanceChannel::AddUrlRequested);
    // A plain bool is enough: the thread writes it, and it is read after `join`, which orders the
    // two.
    bool sent = false;
    std::thread sender([&] { sent = InstanceChannel(Folder(dir)).SendAddUrl(15s); });
    // For 700 ms nobody listens, so the sender's first tries find no socket. Its patience of 15 s
    // has to carry it over until `Listen` below.
    QTest::qWait(700);
    ASSERT_TRUE(running.Listen());
    EXPECT_TRUE(QTest::qWaitFor([&] { return spy.count() == 1; }, 20000));
    sender.join();
    EXPECT_TRUE(sent);
}

TEST(InstanceChannel, NobodyListeningGivesUpAfterItsPatience) {
    TempDir dir;
    InstanceChannel lonely(Folder(dir));
    EXPECT_FALSE(lonely.SomeoneListens());
    // With nobody there the send must end by itself and return false once its 300 ms are used up.
    EXPECT_FALSE(lonely.SendAddUrl(300ms));
}

// The topics-file messages: each is its own kind, the older two still arrive
// as they did, and an export is answered on its connection.
TEST(InstanceChannel, ImportAndExportAreMessagesOfTheirOwnKind) {
    TempDir dir;
    InstanceChannel running(Folder(dir));
    ASSERT_TRUE(running.Listen());
    QSignalSpy urls(&running, &InstanceChannel::AddUrlRequested);
    QSignalSpy shows(&running, &InstanceChannel::ShowWindowRequested);
    QSignalSpy imports(&running, &InstanceChannel::ImportRequested);
    // The exporter below captures these two by reference, so the test can change the answer
    // between exports and count the calls.
    int exports = 0;
    QString exportError;
    // The returned text is the outcome: empty for success, otherwise the error to pass on to the
    // second start.
    running.SetExporter([&] {
        ++exports;
        return exportError;
    });

    EXPECT_TRUE(InstanceChannel(Folder(dir)).SendImport(2s));
    EXPECT_TRUE(QTest::qWaitFor([&] { return imports.count() == 1; }, WaitMs));
    // The import message in two pieces over a raw connection: it must be put together like the
    // older messages and counted once.
    SendRaw(running.SocketPath(), {"WM_IMP", "ORT\n"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return imports.count() == 2; }, WaitMs));
    EXPECT_TRUE(InstanceChannel(Folder(dir)).SendAddUrl(2s));
    EXPECT_TRUE(InstanceChannel(Folder(dir)).SendShowWindow(2s));
    EXPECT_TRUE(QTest::qWaitFor([&] { return urls.count() == 1 && shows.count() == 1; }, WaitMs));

    // The second start waits for the answer while the running instance's
    // event loop writes the file.
    const auto exportFromSecondStart = [&] {
        // Starts with a text of its own because an empty answer means success; an answer that
        // never came would otherwise pass for a good export.
        QString answer = QStringLiteral("not answered");
        std::atomic<bool> done = false;
        // `SendExport` blocks until it is answered, and the answer comes from the event loop of
        // this thread. The call therefore runs on a second thread while this one keeps its loop
        // going.
        std::thread second([&] {
            answer = InstanceChannel(Folder(dir)).SendExport(2s, 10s);
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, WaitMs));
        // `answer` is written by the other thread, so it is read after the join and not before.
        second.join();
        return answer;
    };
    EXPECT_EQ(exportFromSecondStart(), QString());
    // The line break in this error comes back as a blank, so the second start gets the whole error
    // as one line.
    exportError = QStringLiteral("/x/y.txt: cannot create the file:\nNo such file");
    EXPECT_EQ(exportFromSecondStart(),
              QStringLiteral("/x/y.txt: cannot create the file: No such file"));
    EXPECT_EQ(exports, 2);

    // A running instance that does not export hangs up unanswered: the
    // second start says so and waits no longer.
    running.SetExporter({});
    EXPECT_EQ(exportFromSecondStart(), QStringLiteral("this Postwarden cannot export"));
    QTest::qWait(300);
    // Two imports: one from `SendImport` and one from the raw pieces. None of the three exports
    // was taken for another message.
    EXPECT_EQ(imports.count(), 2);
    EXPECT_EQ(urls.count(), 1);
    EXPECT_EQ(shows.count(), 1);
}

TEST(InstanceChannel, ExportToAnInstanceThatDoesNotKnowItTellsSo) {
    // An older instance: it reads the message, drops it, and hangs up.
    TempDir dir;
    QLocalServer older;
    // A bare local server under the name that the channel looks for in this folder, so
    // `SendExport` connects to it as to a running instance.
    ASSERT_TRUE(older.listen(Folder(dir) + QStringLiteral("/Postwarden.socket")));
    QObject::connect(&older, &QLocalServer::newConnection, [&] {
        QLocalSocket* peer = older.nextPendingConnection();
        // `peer` is also the context object, so the connection goes away together with the socket
        // that the lambda uses.
        QObject::connect(peer, &QLocalSocket::readyRead, peer, [peer] {
            peer->readAll();
            peer->disconnectFromServer();
        });
    });
    QString answer;
    std::atomic<bool> done = false;
    std::thread second([&] {
        answer = InstanceChannel(Folder(dir)).SendExport(2s, 10s);
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, WaitMs));
    second.join();
    // The beginning of the text is enough here; it must differ from the empty answer, which would
    // mean that the export was done.
    EXPECT_TRUE(answer.startsWith(QStringLiteral("the running Postwarden did not export")))
        << answer.toStdString();
}
