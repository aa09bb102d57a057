// The main window against real pages served on the loopback: the tick
// drives the list, and the user's commands act on what it shows.
#include "engine/Monitor.h"
#include "support/gui/MainFrmTestSupport.h"

#include "support/TestHttpServer.h"
#include "ui/Pictures.h"
#include "ui/TAddEditFrm.h"
#include "ui/TMainFrm.h"
#include "ui/TopicButton.h"
#include "ui/TopicList.h"

#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using namespace MainFrmTest;

namespace {

// Runs a real main window against a loopback server and checks how the results of page fetches
// reach the topic list and its buttons. A test first sets the server's answers, then adds topics
// through Add, then starts the engine with Run(); from there it polls with qWaitFor, which keeps
// the event loop turning. The index Add returns names a topic in the engine's list and its button
// alike, and a deletion shifts the later ones down. Pages in Hold mode stay unanswered until the
// server is released, which TearDown does in any case.
class MainFrmLiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        MonitorOptions options;
        options.Workers.ReadTimeoutMs = 5000;
        options.Workers.ConnectTimeoutMs = 5000;
        frm = MakeMainFrm(options);
        frm.Engine().Settings().CheckInterval = 1; // a check every second tick
        frm->show();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return frm->isVisible() && frm.Run().StartupDone(); }, WaitMs));
    }
    void TearDown() override {
        CancelModalWatches();
        server.Release();
    }

    // Appends the topic, makes just its own button and sets the state to tsRead, so a later tsNew
    // or tsFailed must come from a check. The index is the new size less one: 0 for the first
    // topic, 1 for the second.
    int Add(const std::string& name, const std::string& path) {
        AddTopic(frm.Engine().Topics(), name, "", server.Url(path));
        const int index = int(frm.Engine().Topics().size()) - 1;
        frm.ScrollBox1()->CreateTopicButton(index);
        frm.Engine().ShowTopicState(index, tsRead, true);
        return index;
    }

    // Declared before the window and so destroyed after it: the engine never outlives the server
    // it fetches from.
    TestHttpServer server;
    MainFrmUnderTest frm;
};

TEST_F(MainFrmLiveTest, AChangedPageTurnsRedAndOpeningItTurnsGreen) {
    // The first answer is what the second is compared with; only the added paragraph differs.
    server.SetSequence("/thread",
                       {TestHttpReply::Ok("<p>First post of the thread.</p>"),
                        TestHttpReply::Ok("<p>First post of the thread.</p><p>A reply!</p>")});
    server.Set("/quiet", TestHttpReply::Ok("<p>Nothing ever happens here.</p>"));
    const int changing = Add("changing thread", "/thread");
    const int quiet = Add("quiet page", "/quiet");
    frm.Engine().Run();

    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return frm.Engine().Topics()[size_t(changing)].State == tsNew; }, 120000));
    EXPECT_EQ(GlyphOf(frm.ScrollBox1()->FindButton(changing)), Pictures::StateRed);
    // Without a finished fetch the quiet page's tsRead would prove nothing, since Add had set it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frm.Engine().Topics()[size_t(quiet)].LastLength > 0; },
                                60000));
    // Later checks see no change, and the new topic stays new.
    const size_t seen = server.RequestCount();
    // Four requests beyond the count so far, with two topics in the list, show that checking went
    // on after the change was found.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.RequestCount() >= seen + 4; }, 60000));
    EXPECT_EQ(frm.Engine().Topics()[size_t(quiet)].State, tsRead);
    EXPECT_EQ(GlyphOf(frm.ScrollBox1()->FindButton(quiet)), Pictures::StateGreen);
    EXPECT_EQ(frm.Engine().Topics()[size_t(changing)].State, tsNew);

    // Has to exist before the click, whose address it collects.
    UrlCatcher catcher;
    frm.ScrollBox1()->FindButton(changing)->click();
    EXPECT_EQ(frm.Engine().Topics()[size_t(changing)].State, tsRead);
    EXPECT_EQ(GlyphOf(frm.ScrollBox1()->FindButton(changing)), Pictures::StateGreen);
    ASSERT_EQ(catcher.Opened.size(), 1);
    // The stored address, with a link to the new passage for the browser.
    EXPECT_EQ(catcher.Opened[0].adjusted(QUrl::RemoveFragment).toString().toStdString(),
              server.Url("/thread"));
    EXPECT_TRUE(catcher.Opened[0].fragment().startsWith(QStringLiteral(":~:text=")));
    EXPECT_EQ(frm.Engine().Topics()[size_t(changing)].Url, server.Url("/thread"));
}

// Deleting a topic frees the workers: fetches that hang on slow servers are
// cut off rather than waited for, and the topics keep what was checked.
TEST_F(MainFrmLiveTest, DeleteCutsFetchesUnderWayOff) {
    server.Set("/fresh", TestHttpReply::Ok("<p>fresh text</p>"));
    TestHttpReply trickle = TestHttpReply::Ok(std::string(5000, 'x'));
    trickle.How = TestHttpReply::Mode::Trickle;
    trickle.TrickleMs = 300;
    const int fresh = Add("fresh", "/fresh");
    // One stuck page for each worker slot, even numbers silent and odd ones trickling, so both
    // kinds of slow server are cut off. With /fresh there is one topic more than there are slots.
    for (int i = 0; i < WorkerSlots::Count; ++i) {
        const std::string path = "/stuck" + std::to_string(i);
        server.Set(path, i % 2 == 0 ? TestHttpReply::Behaving(TestHttpReply::Mode::Hold) : trickle);
        Add("stuck " + std::to_string(i), path);
    }
    frm.Engine().Run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frm.Engine().Topics()[size_t(fresh)].LastLength > 0; },
                                60000));
    // Seven is one request for /fresh and one for each of the six stuck pages.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.RequestCount() >= 7; }, 60000));

    // The answer is arranged first because Delete1Click asks its question before it returns. Menu
    // topic 1 is "stuck 0", so "stuck 1" moves up to index 1.
    AnswerDelete(true);
    MenuOn(*frm, 1);
    const auto start = std::chrono::steady_clock::now();
    frm->Delete1Click();
    const auto took = std::chrono::steady_clock::now() - start;
    // About a second at most is the goal; a held answer would never end.
    EXPECT_LT(took, std::chrono::seconds(8));

    ASSERT_EQ(frm.Engine().Topics().size(), 6u);
    EXPECT_EQ(frm.Engine().Topics()[size_t(fresh)].LastText, "fresh text");
    EXPECT_EQ(frm.Engine().Topics()[size_t(fresh)].State, tsRead);
    EXPECT_EQ(frm.Engine().Topics()[1].Name, "stuck 1");
    EXPECT_TRUE(frm.Engine().IsRunning());
}

TEST_F(MainFrmLiveTest, CaptionIsRedFromDispatchToHarvest) {
    server.Set("/slow", TestHttpReply::Behaving(TestHttpReply::Mode::Hold));
    server.Set("/gone", TestHttpReply::Behaving(TestHttpReply::Mode::Reset));
    const int slow = Add("slow page", "/slow");
    const int gone = Add("gone page", "/gone");
    const QColor initial = frm.ScrollBox1()->FindButton(slow)->FontColour();
    frm.Engine().Run();

    // The request alone could be the one for /gone; the red caption ties the wait to the slow
    // page.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return server.RequestCount() >= 1 &&
                   frm.ScrollBox1()->FindButton(slow)->FontColour() == QColor(255, 0, 0);
        },
        WaitMs));
    EXPECT_NE(initial, QColor(255, 0, 0));
    // A failed fetch shows the grey square, in black again.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return frm.Engine().Topics()[size_t(gone)].State == tsFailed; }, 60000));
    EXPECT_EQ(GlyphOf(frm.ScrollBox1()->FindButton(gone)), Pictures::StateGrey);
    EXPECT_EQ(frm.ScrollBox1()->FindButton(gone)->FontColour(), QColor(0, 0, 0));
    // The held page is still being fetched.
    EXPECT_EQ(frm.ScrollBox1()->FindButton(slow)->FontColour(), QColor(255, 0, 0));
    // Lets the held answer go, so the fetch can end and the caption turn black.
    server.Release();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return frm.ScrollBox1()->FindButton(slow)->FontColour() == QColor(0, 0, 0); },
        WaitMs));
}

} // namespace
