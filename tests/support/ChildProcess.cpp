/*
 * Runs a program, or one test of this same program, as a child and gathers its output while the Qt
 * event loop keeps running. Changes to the environment have to be made before Start, which hands
 * them to the process. What was read stays in Out, so a later search also finds earlier text, and
 * the destructor stops a child that is still running.
 */
#include "support/ChildProcess.h"

#include <QCoreApplication>
#include <QTest>

ChildProcess::ChildProcess() : Env(QProcessEnvironment::systemEnvironment()) {}

ChildProcess::~ChildProcess() {
    Stop();
}

bool ChildProcess::Start(const QString& program, const QStringList& arguments,
                         QProcess::ProcessChannelMode mode) {
    Proc.setProcessEnvironment(Env);
    Proc.setProcessChannelMode(mode);
    Proc.start(program, arguments);
    return Proc.waitForStarted(30000);
}

bool ChildProcess::StartTest(const QString& test, QProcess::ProcessChannelMode mode) {
    return Start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_also_run_disabled_tests"),
                  QStringLiteral("--gtest_filter=") + test},
                 mode);
}

bool ChildProcess::WaitFinished(int ms) {
    const bool ended = QTest::qWaitFor([&] { return Proc.state() == QProcess::NotRunning; }, ms);
    Output();
    if (!ended)
        Stop();
    return ended;
}

bool ChildProcess::WaitForOutput(const QByteArray& text, int ms) {
    (void)QTest::qWaitFor(
        [&] { return Output().contains(text) || Proc.state() == QProcess::NotRunning; }, ms);
    // Reads once more, since the child may have ended with its last text still unread.
    return Output().contains(text);
}

const QByteArray& ChildProcess::Output() {
    Out += Proc.readAllStandardOutput();
    return Out;
}

bool ChildProcess::Succeeded() const {
    return Proc.state() == QProcess::NotRunning && Proc.exitStatus() == QProcess::NormalExit &&
           Proc.exitCode() == 0;
}

bool ChildProcess::Stop() {
    if (Proc.state() == QProcess::NotRunning)
        return true;
    // Asks first and kills after 10 seconds, so the destructor can block for about 20 seconds.
    Proc.terminate();
    if (Proc.waitForFinished(10000))
        return true;
    Proc.kill();
    return Proc.waitForFinished(10000);
}
