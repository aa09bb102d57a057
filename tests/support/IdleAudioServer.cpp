/*
 * Runs a private pulseaudio process whose socket and state live in a temporary folder, and
 * questions it with short pactl runs. Start looks for both tools, launches the server, repeats
 * "pactl info" until it succeeds and then makes the null sink the default. The server's socket
 * argument and Address must name the same path, since pactl connects through Address. The
 * destructor's body ends the process before the folder member is removed.
 */
#include "support/IdleAudioServer.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <filesystem>

namespace {

QString PathOf(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

} // namespace

IdleAudioServer::~IdleAudioServer() {
    if (server.state() == QProcess::NotRunning)
        return;
    // Asks first and kills only after 10 seconds; the second wait collects the killed process.
    server.terminate();
    if (!server.waitForFinished(10000)) {
        server.kill();
        server.waitForFinished(10000);
    }
}

QString IdleAudioServer::Address() const {
    return QStringLiteral("unix:") + PathOf(dir / "native");
}

bool IdleAudioServer::Start() {
    for (const char* tool : {"pulseaudio", "pactl"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            error = QStringLiteral("needs %1").arg(QString::fromLatin1(tool));
            return false;
        }
    }
    // Replaces the folder's mode with 0700, closing it to group and others before it serves as the
    // runtime directory.
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_all);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Its runtime and state files stay in the test's own folder.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), PathOf(dir.Path()));
    env.insert(QStringLiteral("HOME"), PathOf(dir.Path()));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), PathOf(dir / "config"));
    env.remove(QStringLiteral("PULSE_SERVER"));
    // Off the session's bus, where the session's own server has its name.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    server.setProcessEnvironment(env);
    server.setProcessChannelMode(QProcess::MergedChannels);
    // With -n the default script is skipped, so the modules come from the -L arguments. Staying in
    // the foreground keeps the server a child that QProcess can watch and end, and the idle time
    // of -1 keeps it up while no client is connected.
    server.start(QStringLiteral("pulseaudio"),
                 {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                  QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
                  QStringLiteral("--use-pid-file=no"), QStringLiteral("-L"),
                  QStringLiteral("module-native-protocol-unix socket=") + PathOf(dir / "native"),
                  QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=idlesink"),
                  QStringLiteral("-L"), QStringLiteral("module-always-sink")});
    if (!server.waitForStarted(10000)) {
        error = QStringLiteral("pulseaudio did not start");
        return false;
    }
    QDeadlineTimer ready(20000);
    // A started process may not have opened its socket yet, so the question is repeated every 50
    // ms until the deadline passes or the server process has ended.
    while (!Pactl({QStringLiteral("info")})) {
        if (ready.hasExpired() || server.state() == QProcess::NotRunning) {
            server.waitForFinished(1000);
            error = QStringLiteral("pulseaudio did not answer: ") +
                    QString::fromLocal8Bit(server.readAll());
            return false;
        }
        QThread::msleep(50);
    }
    return Pactl({QStringLiteral("set-default-sink"), QStringLiteral("idlesink")});
}

long long IdleAudioServer::SinkLatencyUsec() {
    QByteArray listing;
    if (!Pactl({QStringLiteral("list"), QStringLiteral("sinks")}, &listing))
        return -1;
    // Takes the first match in the listing: "Latency: 1987000 usec" gives 1987000.
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("Latency: (\\d+) usec"))
                                              .match(QString::fromLocal8Bit(listing));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

bool IdleAudioServer::Pactl(const QStringList& arguments, QByteArray* output) {
    QProcess pactl;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), Address());
    pactl.setProcessEnvironment(env);
    pactl.start(QStringLiteral("pactl"), arguments);
    if (!pactl.waitForFinished(10000)) {
        pactl.kill();
        pactl.waitForFinished(10000);
        return false;
    }
    if (output)
        *output = pactl.readAllStandardOutput();
    return pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
}
