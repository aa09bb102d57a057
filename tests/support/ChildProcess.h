#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cstdio>

#include <sys/wait.h>
#include <unistd.h>

// Child processes of a test, all started and ended here.
//
// ChildProcess: a program started and watched through QProcess: another
// executable, or this test executable again running one test of its own
// (for what must happen in a fresh process: no audio server, a display
// that has no tray yet). Whatever still runs when it goes out of scope is
// ended, so no test leaves a process behind.
class ChildProcess {
public:
    ChildProcess();
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts with this environment (the test's own until changed).
    QProcessEnvironment& Environment() { return Env; }

    // False when the program did not start.
    bool Start(const QString& program, const QStringList& arguments,
               QProcess::ProcessChannelMode mode = QProcess::MergedChannels);
    // This test executable again, running only `test` (a disabled one too).
    bool StartTest(const QString& test,
                   QProcess::ProcessChannelMode mode = QProcess::MergedChannels);

    // Handles events until the process ended; false, and the process is
    // killed, when `ms` passed first.
    bool WaitFinished(int ms);
    // Handles events until the output holds `text` or the process ended;
    // true when the text came.
    bool WaitForOutput(const QByteArray& text, int ms);
    // Everything the process wrote so far (standard output, and standard
    // error too when merged).
    const QByteArray& Output();
    // Ended by itself with exit code 0.
    bool Succeeded() const;
    // Asks the process to end, then kills it; true once it is gone.
    bool Stop();

    QProcess& Process() { return Proc; }

private:
    QProcessEnvironment Env;
    QProcess Proc;
    QByteArray Out;
};

// InChildProcess: runs `work` in a forked copy of the test process, for
// what must run with other credentials.
//
// Runs `work` in a forked child process and returns its exit status: 0 when
// `work` returned true, 1 when false, -1 when the child died. The child ends
// with _exit, so nothing of the test runner runs twice.
template <typename Work> int InChildProcess(Work work) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        _exit(work() ? 0 : 1);
    }
    int status = -1;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The same as a user without privileges: the tests run as root, where file
// modes alone stop nothing. Gives 77 when the child cannot drop root.
template <typename Work> int AsUnprivilegedUser(Work work) {
    return InChildProcess([&] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(77);
        }
        return work();
    });
}

// Reports a failed check from inside a child process.
inline bool Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "check failed in child process: %s\n", what);
    }
    return ok;
}
