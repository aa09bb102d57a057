#pragma once

#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "topics/TopicTable.h"

#include <QColor>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

// The program's windows as WaitForWindow finds them: the main window and the
// topic dialog by their window roles (the names the code knows them by),
// the program's own message boxes, which have none, by their titles.
inline const QString MainWindow = QStringLiteral("^MainFrm$");
inline const QString TopicDialog = QStringLiteral("^AddEditFrm$");
inline const QString MessageBox = QStringLiteral("^Postwarden$");

// `count` new topics "topic 1", "topic 2", ... with descriptions, texts and
// addresses of their own, on a port where nothing answers.
TopicArray NumberedTopics(int count);

// The real program, copied into a temporary folder of its own (its data file
// and its sound module live beside the executable), with its own settings folder and runtime
// folder, started and watched from outside like a user's desktop would.
class ProgramUnderTest {
public:
    ProgramUnderTest();
    ~ProgramUnderTest(); // kills whatever still runs

    std::filesystem::path Folder() const { return appDir; }
    std::filesystem::path TempFolder() const { return dir.Path(); }
    // Starts this executable from now on instead of the copy.
    void UseExecutable(const std::filesystem::path& file) { executable = file; }
    std::filesystem::path DataFile() const { return appDir / "postwarden.dat"; }
    std::filesystem::path SettingsFile() const;
    std::filesystem::path RuntimeFolder() const { return dir / "runtime"; }
    QProcessEnvironment& Environment() { return env; }

    void WriteTopics(const TopicArray& topics) const;
    TopicArray ReadTopics() const;
    // The settings file's [General] values, as "name=value" lines.
    void WriteSettings(const std::vector<std::pair<std::string, std::string>>& values) const;
    std::string Setting(const std::string& name) const;

    // Starts the program as "the" instance, the one the methods below watch.
    QProcess& StartMain(const QStringList& arguments = {});
    // Starts one more process of the program (a second start, say); its
    // error output goes to the test's, or with SeparateChannels is read
    // from the process.
    QProcess& Start(const QStringList& arguments = {},
                    QProcess::ProcessChannelMode errors = QProcess::ForwardedErrorChannel);
    QProcess& Main() { return processes.at(mainIndex)->Process(); }
    qint64 Pid() const { return pids.at(mainIndex); }
    // The process id a process had, also after it ended.
    qint64 PidOf(const QProcess& process) const;
    std::vector<std::unique_ptr<ChildProcess>>& Processes() { return processes; }

    // Sends a signal to the main process and waits for it to end.
    bool Signal(int number);
    bool WaitFinished(QProcess& process, int ms = 60000);

    // Visible top-level windows of the main process whose title matches
    // `pattern` (a regular expression, as xdotool takes it).
    QStringList Windows(const QString& pattern);
    QStringList WindowsOf(qint64 pid, const QString& pattern);
    // Lets the time pass, the test's own events running.
    static void Pause(int ms);
    // Polls until `done` or the time is up.
    static bool WaitUntil(const std::function<bool()>& done, int ms = 30000);
    // Waits for exactly such a window and gives its id, or empty.
    QString WaitForWindow(const QString& pattern, int ms = 30000);

    // xdotool with the given arguments; its output, trimmed.
    static QString XDoTool(const QStringList& arguments);
    // Types `text` into the window and clicks at a point of it.
    static void TypeInto(const QString& window, const QString& text);
    static void ClickAt(const QString& window, int x, int y);
    // A window's place on the screen; empty when it cannot be had.
    static QRect WindowGeometry(const QString& window);
    // The colour the screen shows at a point.
    static QColor ScreenColor(QPoint point);
    // The whole screen as a PNG, when the variable POSTWARDEN_SHOTS names a folder.
    static void Screenshot(const QString& name);

private:
    TempDir dir;
    std::filesystem::path appDir;
    std::filesystem::path executable;
    QProcessEnvironment env;
    std::vector<std::unique_ptr<ChildProcess>> processes; // ended with this
    std::vector<qint64> pids;
    size_t mainIndex = 0;
};

// The main window's Min button in its title strip, in window coordinates.
inline constexpr int MinX = 117 + 5;
inline constexpr int MinY = 4 + 4;

// The topic dialog's accept button (the green tick), in window coordinates.
inline constexpr int AcceptX = 240;
inline constexpr int AcceptY = 19 + 92 + 8 + 10;
