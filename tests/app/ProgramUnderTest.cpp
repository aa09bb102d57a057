/*
 * Runs a private copy of the program and drives it from outside, through signals, files, xdotool
 * and xprop. The constructor lays out the folders and the environment that each Start hands to its
 * child; StartMain also marks its child as the one that Pid, Windows and Signal refer to. Window
 * lookups go through WindowsOf, and most waiting ends in WaitUntil, which keeps the test's own
 * events running. Topics and settings should be written before a start that is meant to read them.
 */
#include "ProgramUnderTest.h"

#include "topics/TopicFile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QThread>

#include <fstream>
#include <sstream>

#include <signal.h>

namespace {

QString Str(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

} // namespace

// The initializers build on each other, so dir, appDir and executable have to stay declared in
// that order. The program, its PDF and its sound module are expected beside the test executable;
// copy_file throws when one is missing, and the test then fails before anything starts.
ProgramUnderTest::ProgramUnderTest() : appDir(dir / "app"), executable(appDir / "postwarden") {
    const std::filesystem::path bin = QCoreApplication::applicationDirPath().toStdString();
    std::filesystem::create_directories(appDir);
    std::filesystem::copy_file(bin / "postwarden", appDir / "postwarden");
    std::filesystem::copy_file(bin / "postwarden.pdf", appDir / "postwarden.pdf");
    std::filesystem::copy_file(bin / "postwarden-sound.so", appDir / "postwarden-sound.so");
    std::filesystem::create_directories(dir / "config");
    std::filesystem::create_directories(RuntimeFolder());
    // The XDG rules want a runtime folder that only its owner can enter.
    std::filesystem::permissions(RuntimeFolder(), std::filesystem::perms::owner_all);

    env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Str(dir / "config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Str(RuntimeFolder()));
    // A platform forced on the tests, offscreen for instance, would leave the child without
    // windows that xdotool can find.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Keeps the child out of the session of the desktop the tests run on.
    env.remove(QStringLiteral("SESSION_MANAGER"));
}

ProgramUnderTest::~ProgramUnderTest() {
    // Killed, not asked to end: a program left running must not save over
    // what the next test looks at.
    for (auto& process : processes) {
        process->Process().kill();
        process->Process().waitForFinished(10000);
    }
}

std::filesystem::path ProgramUnderTest::SettingsFile() const {
    return dir / "config" / "Postwarden" / "Postwarden.conf";
}

void ProgramUnderTest::WriteTopics(const TopicArray& topics) const {
    SaveTopics(topics, DataFile());
}

// Reads what is on disk, not what a running instance holds in memory, so changes show only once
// the program has saved them.
TopicArray ProgramUnderTest::ReadTopics() const {
    TopicArray topics;
    LoadTopics(topics, DataFile());
    return topics;
}

void ProgramUnderTest::WriteSettings(
    const std::vector<std::pair<std::string, std::string>>& values) const {
    // The constructor makes only the config folder, not the program's folder inside it.
    std::filesystem::create_directories(SettingsFile().parent_path());
    std::string text = "[General]\n";
    for (const auto& [name, value] : values) {
        text += name + "=" + value + "\n";
    }
    WriteFileBytes(SettingsFile(), text);
}

std::string ProgramUnderTest::Setting(const std::string& name) const {
    std::istringstream lines(ReadFileBytes(SettingsFile()));
    std::string line;
    while (std::getline(lines, line)) {
        // A match at position 0 is a prefix test, and the "=" keeps a name from matching a longer
        // one: "Size" does not take "SizeMax=3". An empty value gives an empty string, an absent
        // name "<missing>".
        if (line.rfind(name + "=", 0) == 0) {
            return line.substr(name.size() + 1);
        }
    }
    return "<missing>";
}

QProcess& ProgramUnderTest::Start(const QStringList& arguments,
                                  QProcess::ProcessChannelMode errors) {
    auto process = std::make_unique<ChildProcess>();
    process->Environment() = env;
    process->Process().setWorkingDirectory(Str(dir.Path()));
    process->Process().setStandardOutputFile(QProcess::nullDevice());
    process->Start(Str(executable), arguments, errors);
    // Taken right after the start, because QProcess gives 0 once the process has ended. pids and
    // processes grow together, so one index serves both.
    pids.push_back(process->Process().processId());
    processes.push_back(std::move(process));
    // The reference stays good when later starts make the vector grow: only the pointers move, not
    // the processes they own.
    return processes.back()->Process();
}

QProcess& ProgramUnderTest::StartMain(const QStringList& arguments) {
    QProcess& process = Start(arguments);
    // A further StartMain hands the role to the newer process; the earlier one stays in the list
    // and is killed at the end.
    mainIndex = processes.size() - 1;
    return process;
}

qint64 ProgramUnderTest::PidOf(const QProcess& process) const {
    for (size_t i = 0; i < processes.size(); ++i) {
        if (&processes[i]->Process() == &process) {
            return pids[i];
        }
    }
    return -1;
}

bool ProgramUnderTest::WaitFinished(QProcess& process, int ms) {
    // The state is asked first because waitForFinished returns false for a process that is not
    // running, which would make an ended one look unfinished until the time is up.
    return WaitUntil(
        [&] { return process.state() == QProcess::NotRunning || process.waitForFinished(50); }, ms);
}

bool ProgramUnderTest::Signal(int number) {
    ::kill(static_cast<pid_t>(Pid()), number);
    return WaitFinished(Main());
}

QString ProgramUnderTest::XDoTool(const QStringList& arguments) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    xdotool.waitForFinished(30000);
    return QString::fromLocal8Bit(xdotool.readAllStandardOutput()).trimmed();
}

QStringList ProgramUnderTest::WindowsOf(qint64 pid, const QString& pattern) {
    // xdotool narrows by process and visibility only; the pattern is applied below, since it may
    // be meant for a role rather than a title.
    const QString out = XDoTool({QStringLiteral("search"), QStringLiteral("--all"),
                                 QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                 QString::number(pid), QStringLiteral("--name"), QString()});
    const QRegularExpression match(pattern);
    QStringList found;
    for (const QString& window : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // A window with a role is known by it; the others by their title.
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"),
                    {QStringLiteral("-id"), window, QStringLiteral("WM_WINDOW_ROLE")});
        xprop.waitForFinished(30000);
        const QString line = QString::fromLocal8Bit(xprop.readAllStandardOutput()).trimmed();
        // For a line such as WM_WINDOW_ROLE(STRING) = "MainFrm" the first quote is at 25 and the
        // size is 34, so 34 - 25 - 2 = 7 characters are taken: MainFrm. Without quotes there is no
        // role and the title is used.
        const qsizetype quote = line.indexOf(QLatin1Char('"'));
        const QString key = quote >= 0 && line.endsWith(QLatin1Char('"'))
                                ? line.mid(quote + 1, line.size() - quote - 2)
                                : XDoTool({QStringLiteral("getwindowname"), window});
        // An unanchored search, which is why the shared patterns carry ^ and $.
        if (match.match(key).hasMatch())
            found << window;
    }
    return found;
}

QStringList ProgramUnderTest::Windows(const QString& pattern) {
    return WindowsOf(Pid(), pattern);
}

bool ProgramUnderTest::WaitUntil(const std::function<bool()>& done, int ms) {
    QDeadlineTimer deadline(ms);
    // The condition is asked before the clock, so it runs at least once, and one that comes true
    // during the last sleep still counts. A slow condition can stretch the wait beyond ms.
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(100);
    }
    return true;
}

void ProgramUnderTest::Pause(int ms) {
    WaitUntil([] { return false; }, ms);
}

QString ProgramUnderTest::WaitForWindow(const QString& pattern, int ms) {
    QStringList found;
    // Two matching windows count as not yet: the wait goes on until one is left. found keeps the
    // last poll's result, so a timeout with none or several gives an empty id.
    WaitUntil([&] { return (found = Windows(pattern)).size() == 1; }, ms);
    return found.size() == 1 ? found.front() : QString();
}

void ProgramUnderTest::TypeInto(const QString& window, const QString& text) {
    // The typing goes to whatever has the focus, so the focus must have arrived first; --sync
    // waits for it.
    XDoTool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    XDoTool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

void ProgramUnderTest::ClickAt(const QString& window, int x, int y) {
    XDoTool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"),
             window, QString::number(x), QString::number(y)});
    XDoTool({QStringLiteral("click"), QStringLiteral("1")});
}

QRect ProgramUnderTest::WindowGeometry(const QString& window) {
    // "X=..", "Y=..", "WIDTH=..", "HEIGHT=.." lines.
    const QStringList lines =
        XDoTool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window})
            .split(QLatin1Char('\n'));
    QRect rect;
    for (const QString& line : lines) {
        const QString name = line.section(QLatin1Char('='), 0, 0);
        const int value = line.section(QLatin1Char('='), 1).toInt();
        // The move calls keep the size, where setLeft or setTop would change it, so the lines may
        // come in any order. Other names are passed over, and without output the rectangle stays
        // null.
        if (name == QLatin1String("X"))
            rect.moveLeft(value);
        else if (name == QLatin1String("Y"))
            rect.moveTop(value);
        else if (name == QLatin1String("WIDTH"))
            rect.setWidth(value);
        else if (name == QLatin1String("HEIGHT"))
            rect.setHeight(value);
    }
    return rect;
}

QColor ProgramUnderTest::ScreenColor(QPoint point) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return {};
    }
    // Window 0 stands for the whole screen, so the pixel is what is really shown there, whichever
    // program drew it.
    return screen->grabWindow(0, point.x(), point.y(), 1, 1).toImage().pixelColor(0, 0);
}

void ProgramUnderTest::Screenshot(const QString& name) {
    const QString folder = qEnvironmentVariable("POSTWARDEN_SHOTS");
    if (folder.isEmpty()) {
        return;
    }
    QDir().mkpath(folder);
    QProcess::execute(QStringLiteral("import"),
                      {QStringLiteral("-window"), QStringLiteral("root"),
                       QDir(folder).filePath(name + QStringLiteral(".png"))});
}

TopicArray NumberedTopics(int count) {
    TopicArray topics;
    for (int i = 0; i < count; ++i) {
        // Counting from 1 makes NumberedTopics(3) give "topic 1" to "topic 3", the names the
        // export tests expect.
        const std::string n = std::to_string(i + 1);
        AddLoadedTopic(topics, {.Name = "topic " + n,
                                .Description = "about " + n,
                                .Url = "http://127.0.0.1:9/" + n,
                                .State = tsNew,
                                .LastLength = 6,
                                .Countdown = 900,
                                .LastText = "text " + n});
    }
    return topics;
}
