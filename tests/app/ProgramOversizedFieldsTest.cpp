// A data file with names and descriptions of megabytes (a crafted one: the
// topic dialog takes at most 32,767 characters) starts, paints, shows its
// hints and ends on a termination signal as an ordinary one does; the
// fields are saved whole.
#include "ProgramUnderTest.h"
#include "topics/TopicFile.h"

#include <QFile>

#include <gtest/gtest.h>

#include <signal.h>

namespace {

// Far above what the program takes (well under a second here); a loaded
// machine must not make the test fail, a program that stays must.
constexpr int EndsWithinMs = 10000;
// An ordinary list needs some 40 MiB here; the fields themselves take 24.
// Showing them whole once took over 200 MiB.
constexpr qint64 ResidentCeilingKiB = 150 * 1024;

qint64 ResidentKiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace

TEST(ProgramOversizedFields, FourMebibyteNamesStartPaintAndEndLikeOrdinaryOnes) {
    constexpr size_t Huge = 4 * 1024 * 1024;
    TopicArray topics;
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i);
        AddLoadedTopic(topics, {.Name = n + std::string(Huge, 'n'),
                                .Description = std::string(Huge, 'd'),
                                .Url = "http://127.0.0.1:9/" + n,
                                .Countdown = 900});
    }
    ProgramUnderTest program;
    program.WriteTopics(topics);
    program.StartMain();
    const QString window = program.WaitForWindow(MainWindow);
    ASSERT_FALSE(window.isEmpty());
    // A hint, and a repaint of every caption.
    const QRect at = ProgramUnderTest::WindowGeometry(window);
    ProgramUnderTest::XDoTool(
        {QStringLiteral("mousemove"), QString::number(at.x() + 40), QString::number(at.y() + 35)});
    ProgramUnderTest::Pause(1500);
    ProgramUnderTest::Screenshot(QStringLiteral("oversized-names"));

    const qint64 peak = ResidentKiB(program.Pid());
    ASSERT_GT(peak, 0);
    EXPECT_LT(peak, ResidentCeilingKiB) << "peak resident memory in KiB";

    ::kill(static_cast<pid_t>(program.Pid()), SIGTERM);
    ASSERT_TRUE(program.WaitFinished(program.Main(), EndsWithinMs))
        << "the process stayed after SIGTERM";
    EXPECT_EQ(program.Main().exitCode(), 0);
    const TopicArray saved = program.ReadTopics();
    ASSERT_EQ(saved.size(), 3u);
    for (size_t i = 0; i < saved.size(); ++i) {
        EXPECT_EQ(saved[i].Name, topics[i].Name) << i;
        EXPECT_EQ(saved[i].Description.size(), Huge) << i;
    }
}
