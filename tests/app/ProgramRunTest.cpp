// The whole program, started from a temporary copy like a user would start
// it: topics loaded and checked against a local server, everything saved
// when the session ends it.
#include "ProgramUnderTest.h"
#include "platform/gui/ClipPlayer.h"
#include "support/ChildProcess.h"
#include "support/TestHttpServer.h"
#include "support/TestTlsServer.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

namespace {

TopicTable Topic(const std::string& name, const std::string& url, const std::string& lastText,
                 int32_t countdown = 0) {
    TopicTable topic;
    topic.Name = name;
    topic.Description = "about " + name;
    topic.Url = url;
    topic.State = tsRead;
    topic.LastText = lastText;
    topic.LastLength = static_cast<int32_t>(lastText.size());
    topic.Countdown = countdown;
    return topic;
}

// An X server of the test's own, to pull away from under the program.
class PrivateXServer {
public:
    PrivateXServer() {
        for (int number = 150; number < 250; ++number) {
            if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) &&
                !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))) {
                display = QStringLiteral(":%1").arg(number);
                socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
                lock = QStringLiteral("/tmp/.X%1-lock").arg(number);
                break;
            }
        }
        server.Process().setStandardOutputFile(QProcess::nullDevice());
        server.Start(QStringLiteral("Xvfb"), {display, QStringLiteral("-screen"),
                                              QStringLiteral("0"), QStringLiteral("640x480x24"),
                                              QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        ProgramUnderTest::WaitUntil([&] { return QFile::exists(socket); }, 20000);
    }
    void Kill() {
        server.Process().kill();
        server.Stop();
        // A killed server leaves its lock and socket behind, and the next
        // runs would each take a new number until none were left.
        QFile::remove(socket);
        QFile::remove(lock);
    }
    bool Running() const { return !display.isEmpty() && QFile::exists(socket); }
    QString display;

private:
    QString socket;
    QString lock;
    ChildProcess server; // ended with this
};

} // namespace

// Topics are shown and checked; SIGTERM ends the program as "Exit" does, so
// the data file holds the new states and texts and the settings file the
// dialog's values.
TEST(ProgramRun, ChecksTopicsAndSavesEverythingOnTermination) {
    TestHttpServer server;
    server.Set("/changed", TestHttpReply::Ok("<html><body><p>A new reply arrived today, "
                                             "with much more text than before.</p></body></html>"));
    server.Set("/same", TestHttpReply::Ok("<p>steady</p>"));
    server.Set("/gone", TestHttpReply::WithStatus(404, "missing"));

    ProgramUnderTest program;
    program.WriteTopics({Topic("Changed thread", server.Url("/changed"), "old text"),
                         Topic("Steady page", server.Url("/same"), "steady"),
                         Topic("Gone page", server.Url("/gone"), "was here")});
    // Values the Config dialog loads and the shutdown writes back (the reader
    // takes the spellings "allurlCheck", "InterVal" and "soundfile").
    program.WriteSettings({{"allurlCheck", "false"},
                           {"InterVal", "45"},
                           {"FlashCheck", "false"},
                           {"PlayCheck", "true"},
                           {"soundfile", "/nowhere/ding.wav"}});

    program.StartMain();
    ASSERT_FALSE(program.WaitForWindow(MainWindow).isEmpty());
    ASSERT_TRUE(server.WaitForRequests(3));
    // Let the next ticks take the finished fetches.
    ProgramUnderTest::Pause(2500);
    ProgramUnderTest::Screenshot(QStringLiteral("run-main-window"));

    ASSERT_TRUE(program.Signal(SIGTERM));
    EXPECT_EQ(program.Main().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.Main().exitCode(), 0);

    const TopicArray topics = program.ReadTopics();
    ASSERT_EQ(topics.size(), 3u);
    EXPECT_EQ(topics[0].State, tsNew);
    EXPECT_EQ(topics[0].LastText, "A new reply arrived today, with much more text than before.");
    EXPECT_EQ(topics[1].State, tsRead);
    EXPECT_EQ(topics[1].LastText, "steady");
    EXPECT_EQ(topics[2].State, tsFailed);
    EXPECT_EQ(topics[2].LastText, "was here");
    EXPECT_GT(topics[0].Countdown, 0) << "checked, so no longer due";

    EXPECT_EQ(program.Setting("allurlcheck"), "false");
    EXPECT_EQ(program.Setting("interval"), "45");
    EXPECT_EQ(program.Setting("FlashCheck"), "false");
    EXPECT_EQ(program.Setting("PlayCheck"), "true");
    EXPECT_EQ(program.Setting("SoundFile"), "/nowhere/ding.wav");
}

TEST(ProgramRun, InterruptAndHangupSaveToo) {
    for (int number : {SIGINT, SIGHUP}) {
        SCOPED_TRACE(number);
        TestHttpServer server;
        server.Set("/page", TestHttpReply::Ok("<b>fresh page text</b>"));
        ProgramUnderTest program;
        program.WriteTopics({Topic("A topic", server.Url("/page"), "")});
        program.StartMain();
        ASSERT_FALSE(program.WaitForWindow(MainWindow).isEmpty());
        ASSERT_TRUE(server.WaitForRequests(1));
        ProgramUnderTest::Pause(1500); // the next ticks take the result
        ASSERT_TRUE(program.Signal(number));
        EXPECT_EQ(program.Main().exitCode(), 0);
        const TopicArray topics = program.ReadTopics();
        ASSERT_EQ(topics.size(), 1u);
        EXPECT_EQ(topics[0].LastText, "fresh page text");
        EXPECT_EQ(program.Setting("interval"), "120") << "first start: the dialog's defaults";
    }
}

// Some logouts take the X server away before any signal arrives; Qt then
// ends the process on the spot. The day's changes are saved all the same.
TEST(ProgramRun, SavesWhenTheDisplayGoesAway) {
    PrivateXServer x;
    ASSERT_TRUE(x.Running());
    TestHttpServer server;
    server.Set("/page", TestHttpReply::Ok("<i>text seen before the display went</i>"));
    ProgramUnderTest program;
    program.Environment().insert(QStringLiteral("DISPLAY"), x.display);
    program.WriteTopics({Topic("A topic", server.Url("/page"), "")});
    program.StartMain();
    ASSERT_TRUE(server.WaitForRequests(1));
    ProgramUnderTest::Pause(1500); // the next ticks take the result

    x.Kill();
    ASSERT_TRUE(program.WaitFinished(program.Main()));
    const TopicArray topics = program.ReadTopics();
    ASSERT_EQ(topics.size(), 1u);
    EXPECT_EQ(topics[0].LastText, "text seen before the display went");
    EXPECT_EQ(program.Setting("interval"), "120");
}

// Six servers that never finish their answers hold all six workers; the end
// of the session cuts them off at once instead of waiting for them, and the
// topics checked before are saved with their new states.
TEST(ProgramRun, EndsPromptlyWithEveryWorkerStuckOnASlowServer) {
    TestHttpServer server;
    server.Set("/changed", TestHttpReply::Ok("<p>A reply came in, and the page grew longer.</p>"));
    server.Set("/same", TestHttpReply::Ok("<p>steady</p>"));
    TestHttpReply trickle = TestHttpReply::Ok(std::string(5000, 'x'));
    trickle.How = TestHttpReply::Mode::Trickle;
    trickle.TrickleMs = 500;
    std::vector<TopicTable> topics = {Topic("Changed", server.Url("/changed"), "old text"),
                                      Topic("Steady", server.Url("/same"), "steady")};
    for (int i = 0; i < 6; ++i) {
        const std::string path = "/stuck" + std::to_string(i);
        server.Set(path,
                   i % 2 == 0 ? TestHttpReply::Behaving(TestHttpReply::Mode::Silent) : trickle);
        topics.push_back(Topic("Stuck " + std::to_string(i), server.Url(path), "stored"));
    }

    ProgramUnderTest program;
    program.WriteTopics(topics);
    // A check every second tick: the topics passed over at the first tick
    // soon get the workers the quick ones leave.
    program.WriteSettings({{"interval", "1"}});
    program.StartMain();
    ASSERT_FALSE(program.WaitForWindow(MainWindow).isEmpty());
    // The two quick topics were checked and their workers went on to the
    // last two stuck ones: all six workers now wait on slow servers.
    ASSERT_TRUE(server.WaitForRequests(8));
    ProgramUnderTest::Pause(1500);

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(program.Signal(SIGTERM));
    const auto took = std::chrono::steady_clock::now() - start;
    std::printf("ended %lld ms after the signal\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    // Well under 2 s is the goal; the bound only catches waiting on the
    // servers (a silent one would hold on for 10 s) on a busy machine.
    EXPECT_LT(took, std::chrono::seconds(8));
    EXPECT_EQ(program.Main().exitCode(), 0);

    const TopicArray saved = program.ReadTopics();
    ASSERT_EQ(saved.size(), 8u);
    EXPECT_EQ(saved[0].State, tsNew);
    EXPECT_EQ(saved[0].LastText, "A reply came in, and the page grew longer.");
    EXPECT_EQ(saved[1].State, tsRead);
    for (size_t i = 2; i < saved.size(); ++i) {
        EXPECT_EQ(saved[i].State, tsRead) << i;
        EXPECT_EQ(saved[i].LastText, "stored") << i;
    }
}

// The media back end and the network library are large and only needed once
// a sound plays (the media framework pulls the network library in too): a
// program that watches its topics without playing one maps neither.
TEST(ProgramRun, RunsWithoutLoadingTheMediaBackEnd) {
    TestHttpServer server;
    server.Set("/page", TestHttpReply::Ok("<b>a page</b>"));
    ProgramUnderTest program;
    program.WriteTopics({Topic("A topic", server.Url("/page"), "")});
    program.WriteSettings({{"PlayCheck", "true"}, {"FlashCheck", "true"}});
    // A button under the pointer would play its sound.
    ProgramUnderTest::XDoTool(
        {QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("599")});
    program.StartMain();
    ASSERT_FALSE(program.WaitForWindow(MainWindow).isEmpty());
    ASSERT_TRUE(server.WaitForRequests(1));
    ProgramUnderTest::Pause(1500);

    QFile maps(QStringLiteral("/proc/%1/maps").arg(program.Pid()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    for (const char* library : {"gstreamer", "libQt6Multimedia", "libpulse", "libQt6Network"})
        EXPECT_FALSE(mapped.contains(library)) << library << " was loaded at start";
    ASSERT_TRUE(program.Signal(SIGTERM));
}

// GnuTLS comes along with libcurl's protocol libraries, but https goes
// through OpenSSL: the program keeps GnuTLS from setting itself up when it
// is loaded (which would log its start with GNUTLS_DEBUG_LEVEL set), and
// https pages are still checked.
TEST(ProgramRun, ChecksHttpsPagesWithoutGnuTlsSettingItselfUp) {
    if (!TestTlsServer::Available())
        GTEST_SKIP() << "no openssl command";
    TestTlsServer tls;
    std::ofstream(tls.Folder() / "page") << "<p>A reply over TLS.</p>";
    ProgramUnderTest program;
    program.WriteTopics({Topic("Secure", tls.Url("/page"), "old text")});
    program.WriteSettings({{"interval", "0"}, {"FlashCheck", "false"}, {"PlayCheck", "false"}});

    ChildProcess run; // both output channels, to read GnuTLS's log
    run.Environment() = program.Environment();
    run.Environment().insert(QStringLiteral("GNUTLS_DEBUG_LEVEL"), QStringLiteral("2"));
    run.Environment().insert(QStringLiteral("SSL_CERT_FILE"),
                             QString::fromStdString(tls.AuthorityFile().string()));
    run.Environment().insert(QStringLiteral("POSTWARDEN_TICK_SAVE_SECONDS"), QStringLiteral("1"));
    run.Process().setWorkingDirectory(QString::fromStdString(program.TempFolder().string()));
    ASSERT_TRUE(run.Start(QString::fromStdString((program.Folder() / "postwarden").string()), {}));
    const bool checked = ProgramUnderTest::WaitUntil([&] {
        try {
            const TopicArray topics = program.ReadTopics();
            return topics.size() == 1 && topics[0].LastText == "A reply over TLS.";
        } catch (const std::exception&) {
            return false; // not written yet
        }
    });
    run.Stop();
    EXPECT_TRUE(checked) << run.Output().toStdString();
    EXPECT_FALSE(run.Output().contains("gnutls[")) << run.Output().toStdString();
}

// Without its sound module the program cannot play the notification's sound
// file: it says so with the sound warning, as for a file it cannot open, and
// goes on checking; the change is kept.
TEST(ProgramRun, WithoutItsSoundModuleTheProgramWarnsAndGoesOn) {
    TestHttpServer server;
    server.Set("/changed", TestHttpReply::Ok("<p>A reply came in, and the page grew longer.</p>"));
    ProgramUnderTest program;
    std::filesystem::remove(program.Folder() / "postwarden-sound.so");
    // A sound file the module would play.
    const std::filesystem::path sound = program.TempFolder() / "ding.wav";
    ASSERT_TRUE(QFile::copy(ClipPlayer::ClipPath(ClipPlayer::seMenuClick),
                            QString::fromStdString(sound.string())));
    program.WriteTopics({Topic("Changed", server.Url("/changed"), "old text")});
    program.WriteSettings({{"interval", "0"},
                           {"FlashCheck", "true"},
                           {"PlayCheck", "true"},
                           {"SoundFile", sound.string()}});
    ProgramUnderTest::XDoTool(
        {QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("599")});
    program.StartMain();
    const QString warning = program.WaitForWindow(QStringLiteral("^Warning$"));
    ASSERT_FALSE(warning.isEmpty()) << "the sound warning";
    const size_t seen = server.RequestCount();
    EXPECT_TRUE(server.WaitForRequests(seen + 2)) << "checking goes on under the warning";
    ASSERT_TRUE(program.Signal(SIGTERM));
    const TopicArray topics = program.ReadTopics();
    ASSERT_EQ(topics.size(), 1u);
    EXPECT_EQ(topics[0].State, tsNew);
    EXPECT_EQ(topics[0].LastText, "A reply came in, and the page grew longer.");
}
