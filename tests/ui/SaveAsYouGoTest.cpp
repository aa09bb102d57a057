// The topic table reaches the data file while the program runs: at once
// after every command that changes it, within one wait after the tick
// changed it, and a failing save is told once.
#include "engine/Monitor.h"
#include "support/SaveBreaker.h"
#include "support/WorkersIdle.h"
#include "support/gui/MainFrmTestSupport.h"

#include "support/Patience.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"
#include "topics/TopicFile.h"
#include "ui/TMainFrm.h"
#include "ui/TopicButton.h"
#include "ui/TopicList.h"

#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace MainFrmTest;

namespace {

class SaveAsYouGoTest : public ::testing::Test {
protected:
    // Drops watches for boxes that never came, so that none of them answers a box of the next
    // test.
    void TearDown() override { CancelModalWatches(); }

    // Starts the window on File, so topics meant to be loaded must be saved there first. The
    // default wait of a minute keeps the timer from firing by itself while a test looks at the
    // file.
    void Start(std::chrono::milliseconds wait = std::chrono::minutes(1)) {
        MonitorOptions options;
        options.DataFile = File;
        options.TickSaveWait = wait;
        frm = MakeMainFrm(options);
        frm->show();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return frm->isVisible() && frm.Run().StartupDone(); }, WaitMs));
    }

    // Loads the file into a fresh array on every call, so it shows what a restart would find and
    // not the table in the engine's memory.
    TopicArray OnDisk() const {
        TopicArray topics;
        LoadTopics(topics, File);
        return topics;
    }

    // Makes a topic the target of the menu commands. The check of PopupTopic matters because
    // Edit1Click, Setasread1Click and Delete1Click are given no index.
    void MenuOn(int index) {
        MainFrmTest::MenuOn(*frm, index);
        ASSERT_EQ(frm->PopupTopic(), index);
    }

    bool AllWorkersIdle() const { return WorkersIdle(frm.Engine().Workers()); }

    // Makes every save fail: a folder (not empty) where the save puts its
    // temporary file.
    void BlockSaves() { BreakSaves(File); }

    // The order of these fields counts: File is built from Dir, and frm, declared last, is
    // destroyed first, while its folder still exists.
    TempDir Dir;
    std::filesystem::path File = Dir / "postwarden.dat";
    MainFrmUnderTest frm;
};

} // namespace

TEST_F(SaveAsYouGoTest, EveryCommandThatChangesTheTableWritesItAtOnce) {
    // The steps build on each other: the table grows from one topic to three, index 1 is edited, 0
    // marked as read, 2 opened, and then 0 deleted. Each step reads the file straight after the
    // command, with no waiting in between.
    TopicArray stored;
    AddLoadedTopic(stored, {.Name = "stored",
                            .Url = ClosedUrl(QStringLiteral("/s")).toStdString(),
                            .State = tsNew,
                            .Flag = 1,
                            .LastLength = 4,
                            .Countdown = 50,
                            .LastText = "text"});
    SaveTopics(stored, File);
    Start();

    // The answer is set up before the command, because the command does not return until its
    // dialog is closed.
    AnswerTopicDialog(QStringLiteral("added"), {}, ClosedUrl(QStringLiteral("/a")));
    frm->AddTopicBtnClick();
    // ASSERT, because the next line indexes the second topic.
    ASSERT_EQ(OnDisk().size(), 2u) << "add";
    EXPECT_EQ(OnDisk()[1].Name, "added");

    AnswerTopicDialog(QStringLiteral("handed over"), {}, ClosedUrl(QStringLiteral("/h")));
    frm->AddTopicForUrl(ClosedUrl(QStringLiteral("/h")));
    ASSERT_EQ(OnDisk().size(), 3u) << "add for a URL";

    MenuOn(1);
    AnswerTopicDialog(QStringLiteral("edited"), QStringLiteral("d"),
                      ClosedUrl(QStringLiteral("/e")));
    frm->Edit1Click();
    EXPECT_EQ(OnDisk()[1].Name, "edited") << "edit";

    MenuOn(0);
    frm->Setasread1Click();
    EXPECT_EQ(OnDisk()[0].State, tsRead) << "mark as read";

    frm.Engine().Topics()[2].State = tsNew; // as a tick would; not written yet
    {
        UrlCatcher catcher;
        frm->OpenTopic(frm.ScrollBox1()->FindButton(2));
    }
    EXPECT_EQ(OnDisk()[2].State, tsRead) << "open";

    AnswerDelete(true);
    MenuOn(0);
    frm->Delete1Click();
    ASSERT_EQ(OnDisk().size(), 2u) << "delete";
    // Deleting index 0 moves the edited topic down from 1 to 0.
    EXPECT_EQ(OnDisk()[0].Name, "edited");

    AnswerDelete(false);
    // Kept as raw bytes, so a change that loading would not show is noticed as well.
    const std::string before = ReadFileBytes(File);
    MenuOn(0);
    frm->Delete1Click();
    EXPECT_EQ(ReadFileBytes(File), before) << "a delete answered No changes nothing";
}

TEST_F(SaveAsYouGoTest, TickChangesWaitOneWaitThenGoOut) {
    TestHttpServer server;
    server.Set("/p", TestHttpReply::Ok("the page as it was"));
    TopicArray stored;
    // The stored text and its length, 18 characters, match the page being served, so only the new
    // reply set after the start counts as a change.
    AddLoadedTopic(stored, {.Name = "watched",
                            .Url = server.Url("/p"),
                            .Flag = 1,
                            .LastLength = 18,
                            .LastText = "the page as it was"});
    SaveTopics(stored, File);
    Start(); // the program's own wait of a minute

    server.Set("/p", TestHttpReply::Ok("the page as it is now, with a new reply"));
    // One tick is not enough, since the page is fetched by workers; ticks go on until the result
    // has reached the table.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            frm.Engine().Timer1Timer(); // by hand: the test decides when ticks happen
            return frm.Engine().Topics()[0].State == tsNew;
        },
        WaitMs));
    EXPECT_TRUE(frm.Engine().TickSaveWaiting()) << "the wait has begun";
    EXPECT_EQ(frm.Engine().findChild<QTimer*>(QStringLiteral("TickSaveTimer"))->interval(), 60000);
    // The change is so far only in memory: the engine's topic is tsNew while the file still says
    // tsRead.
    EXPECT_EQ(OnDisk()[0].State, tsRead) << "not yet: at most once a wait";

    // Calling the handler stands in for the minute. The file may be read only once the save has
    // finished, hence the wait for TickSaveRunning to turn false.
    frm.Engine().TickSaveTimerTimer(); // the wait is over; the save runs beside the window
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frm.Engine().Saver().TickSaveRunning(); }, WaitMs));
    EXPECT_EQ(OnDisk()[0].State, tsNew);
    EXPECT_EQ(OnDisk()[0].LastText, "the page as it is now, with a new reply");
    EXPECT_FALSE(frm.Engine().TickSaveWaiting());

    // A page that stays as it is gives nothing to write and starts no wait.
    const size_t requests = server.RequestCount();
    // Spares the test the countdown to the next fetch. The rise in the request count shows that
    // the page really was asked for again, so the missing wait below is not just a tick that did
    // nothing.
    frm.Engine().Topics()[0].Countdown = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            frm.Engine().Timer1Timer();
            return server.RequestCount() > requests && AllWorkersIdle();
        },
        WaitMs));
    EXPECT_FALSE(frm.Engine().TickSaveWaiting());
}

TEST_F(SaveAsYouGoTest, AFailingSaveIsToldOnceAndAgainAfterASuccess) {
    Start();
    BlockSaves();
    int boxes = 0;
    // Sets up the answer to a single box and must be called before the command that fails. The
    // count goes up only when a box really appears.
    auto answerBox = [&] {
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            ++boxes;
            EXPECT_TRUE(box->text().contains(QStringLiteral("postwarden.dat")));
            box->accept();
        });
    };
    answerBox();
    AnswerTopicDialog(QStringLiteral("first"), {}, ClosedUrl());
    frm->AddTopicBtnClick();
    EXPECT_EQ(boxes, 1) << "told at once";
    AnswerTopicDialog(QStringLiteral("second"), {}, ClosedUrl());
    frm->AddTopicBtnClick();
    // The second add and this command fail to save as well, but the count has to stay at 1.
    MenuOn(0);
    frm->Setasread1Click();
    EXPECT_EQ(boxes, 1) << "no pile of boxes";
    // Takes away any watch still pending, so that the count after the repair starts clean.
    CancelModalWatches();

    MendSaves(File);
    // Topic 0 was already marked as read, yet the command writes again. It writes the whole table,
    // so both topics added while saving failed reach the file.
    MenuOn(0);
    frm->Setasread1Click();
    EXPECT_EQ(OnDisk().size(), 2u) << "the next good save has everything";

    // The good save in between is what allows a second box; without it this failure would stay
    // silent like the earlier ones.
    BlockSaves();
    answerBox();
    MenuOn(1);
    frm->Setasread1Click();
    EXPECT_EQ(boxes, 2) << "a new failure after a good save is told again";
}

TEST_F(SaveAsYouGoTest, AFailingTickSaveIsToldAndTriedAgainAfterTheWait) {
    Start();
    BlockSaves();
    int boxes = 0;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
        ++boxes;
        box->accept();
    });
    // Starts the wait directly, without a server or a changed page.
    frm.Engine().TickChanged(); // as a harvest that changed a page does
    EXPECT_TRUE(frm.Engine().TickSaveWaiting());
    frm.Engine().TickSaveTimerTimer();
    // The save runs beside the window, so the box turns up only while events are being handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes == 1; }, WaitMs)) << "told as soon as it failed";
    // A failed save must not drop the changes: the wait is running again although the handler has
    // just been called.
    EXPECT_TRUE(frm.Engine().TickSaveWaiting()) << "the changes wait for another try";
}
