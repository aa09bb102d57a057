// The main window itself: its menu, sounds, placement, start-up and close.
#include "MainFrmTestSupport.h"
#include "engine/Monitor.h"

#include "platform/gui/ClipPlayer.h"
#include "topics/TopicFile.h"
#include "ui/FormPlacement.h"
#include "ui/TAddEditFrm.h"
#include "ui/TMainFrm.h"
#include "ui/TopicButton.h"
#include "ui/TopicList.h"

#include "support/TempDir.h"

#include <QAction>
#include <QEnterEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace MainFrmTest;

namespace {

int ClipsAsked(const TMainFrm& frm) {
    return frm.FlatSound1->Started() + frm.FlatSound1->Skipped();
}

void ForgetPlacement() {
    QSettings store(QSettings::UserScope, FormPlacement::StoreName());
    store.remove(QStringLiteral("TMainFrm"));
    store.sync();
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ForgetPlacement(); }
    void TearDown() override { CancelModalWatches(); }

    std::unique_ptr<TMainFrm> ShownMainFrm(MainFrmEnv env = {}) {
        auto frm = MakeMainFrm(std::move(env));
        frm->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return frm->isVisible() && frm->StartupDone; }, WaitMs));
        return frm;
    }
};

TEST_F(MainWindowTest, MenuOpensAtClientPointFourFourWithItsItems) {
    auto frm = ShownMainFrm();
    for (QSize size : {QSize(155, 212), QSize(260, 330)}) {
        frm->resize(size);
        QTest::qWait(50);
        const int before = ClipsAsked(*frm);
        frm->FlatSpeedButton1->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return frm->MainMenu->isVisible(); }, WaitMs));
        EXPECT_EQ(frm->MainMenu->pos(),
                  frm->mapToGlobal(frm->contentsRect().topLeft() + QPoint(4, 4)));
        EXPECT_EQ(ClipsAsked(*frm), before + 1);
        EXPECT_EQ(frm->FlatSound1->Last(), ClipPlayer::seMenu);
        frm->MainMenu->hide();
    }
    QStringList texts;
    for (QAction* a : frm->MainMenu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(texts, (QStringList{"Check all", "Config", "-", "R&un Monitor", "&Pause Monitor", "-",
                                  "Minimize", "Goto site", "About", "-", "Help", "Exit"}));
    for (QAction* a : {frm->Checkall1, frm->Config1, frm->RunMonitor1, frm->PauseMonitor1,
                       frm->GotoPostwardensite1, frm->About1, frm->close1})
        EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
    EXPECT_TRUE(frm->Min1->icon().isNull());
    EXPECT_TRUE(frm->Help1->icon().isNull());
}

TEST_F(MainWindowTest, RunAndPauseFollowTheTick) {
    auto frm = ShownMainFrm();
    frm->Engine().Run();
    frm->MainMenuPopup();
    EXPECT_FALSE(frm->RunMonitor1->isEnabled());
    EXPECT_TRUE(frm->PauseMonitor1->isEnabled());
    frm->PauseMonitor1->trigger();
    EXPECT_FALSE(frm->Engine().IsRunning());
    frm->MainMenuPopup();
    EXPECT_TRUE(frm->RunMonitor1->isEnabled());
    EXPECT_FALSE(frm->PauseMonitor1->isEnabled());
    frm->RunMonitor1->trigger();
    EXPECT_TRUE(frm->Engine().IsRunning());
}

TEST_F(MainWindowTest, MinButtonHidesWithASoundMinimizeWithout) {
    auto frm = ShownMainFrm();
    int before = ClipsAsked(*frm);
    frm->FlatSpeedButton3->click();
    EXPECT_FALSE(frm->isVisible());
    EXPECT_EQ(ClipsAsked(*frm), before + 1);
    EXPECT_EQ(frm->FlatSound1->Last(), ClipPlayer::seMenuClick);
    EXPECT_EQ(frm->FlatSpeedButton3->toolTip(), QStringLiteral("Min"));

    frm->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frm->isVisible(); }, WaitMs));
    before = ClipsAsked(*frm);
    frm->Min1->trigger();
    EXPECT_FALSE(frm->isVisible());
    EXPECT_EQ(ClipsAsked(*frm), before);
}

TEST_F(MainWindowTest, PointingAtButtonsClicks) {
    auto frm = ShownMainFrm();
    AddTopic(frm->Engine().Topics(), "t", "", ClosedUrl().toStdString());
    frm->ScrollBox1->CreateTopicButton(0);
    for (QWidget* w :
         {static_cast<QWidget*>(frm->FlatSpeedButton1), static_cast<QWidget*>(frm->AddTopicBtn),
          static_cast<QWidget*>(frm->FlatSpeedButton4),
          static_cast<QWidget*>(frm->FlatSpeedButton3),
          static_cast<QWidget*>(frm->ScrollBox1->FindButton(0))}) {
        const int before = ClipsAsked(*frm);
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(w, &enter);
        EXPECT_EQ(ClipsAsked(*frm), before + 1) << w->objectName().toStdString();
        EXPECT_EQ(frm->FlatSound1->Last(), ClipPlayer::seMoveIntoBtn);
    }
}

TEST_F(MainWindowTest, PlacementComesBackAtEveryShowing) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    {
        // Nothing stored: centred.
        auto frm = ShownMainFrm();
        EXPECT_NEAR(frm->geometry().center().x(), area.center().x(), 2);
        EXPECT_NEAR(frm->geometry().center().y(), area.center().y(), 2);
        frm->setGeometry(200, 150, 170, 240);
        ASSERT_TRUE(QTest::qWaitFor([&] { return frm->pos() == QPoint(200, 150); }, WaitMs));
        frm->close1->trigger(); // an accepted close saves the placement
    }
    auto frm = ShownMainFrm();
    EXPECT_EQ(frm->geometry(), QRect(200, 150, 170, 240));
    // Moved, hidden, shown again: back where it was at the last close.
    frm->move(260, 180);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frm->pos() == QPoint(260, 180); }, WaitMs));
    frm->hide();
    frm->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frm->isVisible(); }, WaitMs));
    EXPECT_EQ(frm->geometry(), QRect(200, 150, 170, 240));
}

TEST_F(MainWindowTest, SnapsToTheScreenEdge) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    auto frm = ShownMainFrm();
    frm->move(area.left() + 6, area.top() + 120);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return frm->pos() == QPoint(area.left(), area.top() + 120); }, 5000))
        << frm->pos().x() << "," << frm->pos().y();
    frm->move(area.left() + 40, area.top() + 120);
    QTest::qWait(400);
    EXPECT_EQ(frm->pos(), QPoint(area.left() + 40, area.top() + 120));
}

TEST_F(MainWindowTest, StartUpLoadsOffersTheUrlAndCloseSaves) {
    TempDir dir;
    const auto file = dir / "postwarden.dat";
    TopicArray stored;
    AddTopic(stored, "stored one", "d1", ClosedUrl().toStdString());
    AddTopic(stored, "stored two", "d2", ClosedUrl().toStdString());
    stored[1].State = tsNew;
    stored[0].Countdown = 30;
    stored[1].Countdown = 40;
    SaveTopics(stored, file);

    MonitorOptions options;
    options.DataFile = file;
    MainFrmEnv env;
    env.CommandLineUrl = QStringLiteral("http://127.0.0.1:1/from-command-line");
    auto frm = MakeMainFrm(env, options);
    frm->Engine().Settings().CheckAllAtStart = true;
    size_t loadedWhenAsked = 0;
    int countdownWhenAsked = -1;
    WhenModal<TAddEditFrm>([&](TAddEditFrm* dialog) {
        loadedWhenAsked = frm->Engine().Topics().size();
        countdownWhenAsked = frm->Engine().Topics()[0].Countdown;
        EXPECT_EQ(dialog->UrlEdit->text(), QStringLiteral("http://127.0.0.1:1/from-command-line"));
        dialog->NameEdit->setText(QStringLiteral("offered"));
        dialog->FlatButton2->click();
    });
    frm->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frm->StartupDone; }, WaitMs));
    EXPECT_EQ(loadedWhenAsked, 2u) << "the topics are loaded before the URL is offered";
    EXPECT_EQ(countdownWhenAsked, 30) << "check all at start comes after the offer";
    ASSERT_EQ(frm->Engine().Topics().size(), 3u);
    EXPECT_EQ(frm->ScrollBox1->Buttons().size(), 3);
    for (const TopicTable& t : frm->Engine().Topics())
        EXPECT_EQ(t.Countdown, 0);

    // Showing again runs nothing twice.
    frm->hide();
    frm->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frm->isVisible(); }, WaitMs));
    EXPECT_EQ(frm->Engine().Topics().size(), 3u);
    EXPECT_EQ(frm->ScrollBox1->Buttons().size(), 3);

    int closed = 0;
    QObject::connect(frm.get(), &TMainFrm::Closed, [&] { ++closed; });
    frm->FlatSpeedButton4->click();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(frm->Engine().IsRunning());
    TopicArray reloaded;
    LoadTopics(reloaded, file);
    ASSERT_EQ(reloaded.size(), 3u);
    EXPECT_EQ(reloaded[0].Name, "stored one");
    EXPECT_EQ(reloaded[1].State, tsNew);
    EXPECT_EQ(reloaded[2].Name, "offered");
    EXPECT_EQ(reloaded[2].Url, "http://127.0.0.1:1/from-command-line");
}

TEST_F(MainWindowTest, DamagedDataFileIsReportedAndTheStartUpGoesOn) {
    TempDir dir;
    const auto file = dir / "postwarden.dat";
    WriteFileBytes(file, "3.0 this is not a topic file at all");
    MonitorOptions options;
    options.DataFile = file;
    MainFrmEnv env;
    env.CommandLineUrl = QStringLiteral("http://127.0.0.1:1/offered-all-the-same");
    auto frm = MakeMainFrm(env, options);
    QString message;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
        message = box->text();
        box->accept();
    });
    bool offered = false;
    WhenModal<TAddEditFrm>([&](TAddEditFrm* d) {
        offered = true;
        d->FlatButton1->click();
    });
    frm->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frm->StartupDone; }, WaitMs));
    EXPECT_TRUE(message.contains(QStringLiteral("0 topics were recovered")));
    EXPECT_TRUE(offered);
    EXPECT_EQ(ReadFileBytes(dir / "postwarden.dat.damaged"), "3.0 this is not a topic file at all");
}

} // namespace
