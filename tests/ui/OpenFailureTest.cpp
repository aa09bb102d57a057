// Open on a desktop that has no web browser: the topic keeps its state, the
// hint says why, and one message tells it.
#include "engine/Monitor.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/gui/MainFrmTestSupport.h"

#include "ui/TMainFrm.h"
#include "ui/TopicButton.h"
#include "ui/TopicList.h"

#include <QMessageBox>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>

using namespace MainFrmTest;

namespace {

// Runs in a child process whose PATH holds no opener and no browser: the
// desktop's opener remembers the browser it found once per process.
TEST(OpenFailure, DISABLED_WithoutABrowser) {
    MainFrmUnderTest frm = MakeMainFrm();
    frm.Engine().AddTopic("Forum thread", "", "http://127.0.0.1:9/thread");
    frm.Engine().Topics()[0].State = tsNew;
    frm.ScrollBox1()->ShowTopicState(0);

    int boxes = 0;
    QString said;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
        ++boxes;
        said = box->text();
        // A second click while the box is open opens no second box.
        frm->OpenTopicAt(0);
        box->accept();
    });
    frm->OpenTopicAt(0);
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(said.contains(QStringLiteral("could not be opened"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Forum thread"))) << said.toStdString();
    EXPECT_EQ(frm.Engine().Topics()[0].State, tsNew) << "the news is kept";
    const QString hint = frm.ScrollBox1()->FindButton(0)->toolTip();
    EXPECT_TRUE(hint.startsWith(QStringLiteral("http://127.0.0.1:9/thread\n")));
    EXPECT_TRUE(hint.contains(QStringLiteral("no web browser"))) << hint.toStdString();

    // "Mark as read" still works, and the hint forgets the failure.
    MenuOn(*frm, 0);
    frm->Setasread1Click();
    EXPECT_EQ(frm.Engine().Topics()[0].State, tsRead);
    EXPECT_EQ(frm.ScrollBox1()->FindButton(0)->toolTip(),
              QStringLiteral("http://127.0.0.1:9/thread"));
    CancelModalWatches();
    std::printf("child done\n");
    std::fflush(stdout);
}

TEST(OpenFailure, WithoutABrowserTheTopicStaysNewAndTheUserIsTold) {
    TempDir empty;
    ChildProcess child;
    child.Environment().insert(QStringLiteral("PATH"),
                               QString::fromStdString(empty.Path().string()));
    for (const char* name : {"BROWSER", "DEFAULT_BROWSER"})
        child.Environment().remove(QString::fromLatin1(name));
    ASSERT_TRUE(child.StartTest(QStringLiteral("OpenFailure.DISABLED_WithoutABrowser")));
    const bool ended = child.WaitFinished(120000);
    const QByteArray out = child.Output();
    ASSERT_TRUE(ended) << out.toStdString();
    EXPECT_EQ(child.Process().exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("child done")) << out.toStdString();
}

} // namespace
