// Started where no display can be had, the program says so in one plain
// line and ends with status 1, keeping the topics it was given.
#include "ProgramUnderTest.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

TopicTable OneTopic() {
    TopicTable topic;
    topic.Name = "A topic";
    topic.Url = "http://127.0.0.1:1/";
    return topic;
}

TEST(ProgramNoDisplay, OnePlainLineAndExitOne) {
    struct Case {
        const char* display; // nullptr: unset
        const char* expected;
    } cases[] = {
        {nullptr, "postwarden: no display to show the window on (DISPLAY is not set)\n"},
        // A display number no X server on this machine answers.
        {":4099", "postwarden: the display :4099 cannot be reached\n"},
    };
    for (const Case& c : cases) {
        ProgramUnderTest program;
        program.WriteTopics({OneTopic()});
        QProcessEnvironment& env = program.Environment();
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        if (c.display == nullptr)
            env.remove(QStringLiteral("DISPLAY"));
        else
            env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(c.display));
        // Its error output read here, not passed on as the helper's starts do.
        QProcess run;
        run.setProcessEnvironment(env);
        run.setWorkingDirectory(QString::fromStdString(program.TempFolder().string()));
        run.start(QString::fromStdString((program.Folder() / "postwarden").string()), {});
        ASSERT_TRUE(run.waitForFinished(60000));
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), 1);
        EXPECT_EQ(QString::fromLocal8Bit(run.readAllStandardError()),
                  QString::fromLatin1(c.expected));
        ASSERT_EQ(program.ReadTopics().size(), 1u);
    }
}

} // namespace
