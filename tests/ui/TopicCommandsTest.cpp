// The commands on topics: add, add for a URL, open, edit, delete, mark as
// read and the check commands, with the button list kept in step.
#include "engine/Monitor.h"
#include "support/WorkersIdle.h"
#include "support/gui/MainFrmTestSupport.h"

#include "ui/Pictures.h"
#include "ui/TAddEditFrm.h"
#include "ui/TMainFrm.h"
#include "ui/TopicButton.h"
#include "ui/TopicList.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace MainFrmTest;

namespace {

// Drives a real main form by calling its command handlers directly, then compares the engine's
// topic table with the buttons in the scroll box. Commands that open a dialog do not return until
// it is closed, so a test first arranges the answer and then calls the command. Commands of the
// action menu work on the topic it was last opened on, so MenuOn comes before them.
class TopicCommandsTest : public ::testing::Test {
protected:
    void TearDown() override { CancelModalWatches(); }

    void SetUp() override {
        frm = MakeMainFrm();
        frm->show();
        // The wait keeps handling events, which the startup needs to get on. If it fails, the
        // ASSERT keeps the test body from running at all.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return frm->isVisible() && frm.Run().StartupDone(); }, WaitMs));
    }

    // The answer is prepared first, because the dialog opens inside AddTopicBtnClick. The empty
    // description makes the dialog put the URL there.
    void AddThroughDialog(const QString& name, const QString& url = ClosedUrl()) {
        AnswerTopicDialog(name, {}, url);
        frm->AddTopicBtnClick();
    }

    // Points the action menu at the topic's button, as a right click does.
    void MenuOn(int index) {
        // Written with its namespace because this member has the same name and hides the free
        // function.
        MainFrmTest::MenuOn(*frm, index);
        // Makes sure the commands that follow act on the topic meant. An ASSERT here leaves only
        // this helper, not the calling test.
        ASSERT_EQ(frm->PopupTopic(), index);
    }

    // Button texts can carry filling around the name, so they are trimmed before they are compared
    // with plain names.
    QStringList Captions() const {
        QStringList captions;
        for (TopicButton* b : frm.ScrollBox1()->Buttons())
            captions << Trimmed(b->text());
        return captions;
    }

    // Each button's Tag is the index of its topic in the table. Read from top to bottom the tags
    // have to be 0, 1, 2 without a gap, also after a delete.
    QList<int> Tags() const {
        QList<int> tags;
        for (TopicButton* b : frm.ScrollBox1()->Buttons())
            tags << b->Tag;
        return tags;
    }

    // The leading :: picks the free function; without it the name would mean this member.
    bool WorkersIdle() const { return ::WorkersIdle(frm.Engine().Workers()); }

    MainFrmUnderTest frm;
};

TEST_F(TopicCommandsTest, ButtonListFollowsTheTableThroughAddsAndDeletes) {
    AddThroughDialog(QStringLiteral("first"));
    ASSERT_EQ(frm.Engine().Topics().size(), 1u);
    // The first topic lands at position 0, its button at the top.
    EXPECT_EQ(frm.ScrollBox1()->FindButton(0)->y(), 0);
    AddThroughDialog(QStringLiteral("second"));
    AddThroughDialog(QStringLiteral("third"));

    ASSERT_EQ(frm.Engine().Topics().size(), 3u);
    EXPECT_EQ(Captions(), (QStringList{"first", "second", "third"}));
    EXPECT_EQ(Tags(), (QList<int>{0, 1, 2}));
    for (const TopicTable& t : frm.Engine().Topics()) {
        EXPECT_EQ(t.State, tsRead);
        EXPECT_EQ(t.Countdown, 0); // due at the next tick
        EXPECT_EQ(t.LastLength, 0);
    }

    QStringList asked;
    // Arranged before Delete1Click, which does not return until the question is answered. The
    // function passed here runs while the box is still open, the only time the missing flag can be
    // seen.
    AnswerDelete(true, &asked, [&] {
        // Out of the always-on-top layer while the question is open.
        EXPECT_FALSE(frm->windowFlags() & Qt::WindowStaysOnTopHint);
    });
    // The engine is set running first, so that IsRunning() after the delete tells that deleting
    // did not leave the monitor stopped.
    frm.Engine().Run();
    MenuOn(0);
    frm->Delete1Click();
    EXPECT_EQ(asked, QStringList{QStringLiteral("Do you want delete first ?")});
    ASSERT_EQ(frm.Engine().Topics().size(), 2u);
    // The rest moves up and is numbered anew: "second" goes from index 1 to 0 and "third" from 2
    // to 1.
    EXPECT_EQ(frm.Engine().Topics()[0].Index, 0);
    EXPECT_EQ(frm.Engine().Topics()[1].Index, 1);
    EXPECT_EQ(Tags(), (QList<int>{0, 1}));
    EXPECT_EQ(Captions(), (QStringList{"second", "third"}));
    // Name and place of a button follow the new index as well: "third" is now Newbtn1 and stands
    // at y 16, right below the button at 0.
    EXPECT_EQ(frm.ScrollBox1()->FindButton(1)->objectName(), QStringLiteral("Newbtn1"));
    EXPECT_EQ(frm.ScrollBox1()->FindButton(1)->y(), 16);
    EXPECT_TRUE(frm.Engine().IsRunning());
    EXPECT_TRUE(WorkersIdle());
    EXPECT_TRUE(frm->windowFlags() & Qt::WindowStaysOnTopHint);

    // One answer serves one question, so each delete gets its own. The last topic goes first, then
    // the one left at index 0, until the table is empty.
    AnswerDelete(true);
    MenuOn(1);
    frm->Delete1Click();
    AnswerDelete(true);
    MenuOn(0);
    frm->Delete1Click();
    EXPECT_TRUE(frm.Engine().Topics().empty());
    EXPECT_TRUE(frm.ScrollBox1()->Buttons().isEmpty());
    EXPECT_TRUE(frm.Engine().IsRunning());
    EXPECT_TRUE(WorkersIdle());
}

TEST_F(TopicCommandsTest, DeleteWhilePausedStaysPaused) {
    AddThroughDialog(QStringLiteral("one topic"));
    AddThroughDialog(QStringLiteral("another"));
    frm.Engine().Run();
    // Pauses the engine by way of the tray menu, as a user would. The ASSERT makes sure of it, as
    // the checks after the delete mean nothing with a running engine.
    frm->TrayDisableMenuClick();
    ASSERT_FALSE(frm.Engine().IsRunning());

    AnswerDelete(true);
    MenuOn(1);
    frm->Delete1Click();
    EXPECT_EQ(frm.Engine().Topics().size(), 1u);
    EXPECT_FALSE(frm.Engine().IsRunning());
    EXPECT_TRUE(WorkersIdle());
    // The main menu still offers to run the monitor.
    frm->MainMenuPopup();
    EXPECT_FALSE(frm.Action("PauseMonitor1")->isEnabled());
    EXPECT_TRUE(frm.Action("RunMonitor1")->isEnabled());
}

TEST_F(TopicCommandsTest, DeleteAskedInAConfirmBoxAndNoKeepsEverything) {
    AddThroughDialog(QStringLiteral("keep me"));
    // Paused beforehand, so that an engine started by the unanswered delete would show in the
    // check at the end.
    frm.Engine().Pause();
    QString text, title;
    // Starts with a value other than the expected one, so a box that did not appear cannot pass
    // for a question.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    // Watches for the box itself instead of using AnswerDelete, as title, icon and buttons can be
    // read only while it is open.
    WhenModal<QMessageBox>([&](QMessageBox* box) {
        text = box->text();
        title = box->windowTitle();
        icon = box->icon();
        buttons = box->standardButtons();
        box->button(QMessageBox::No)->click();
    });
    MenuOn(0);
    frm->Delete1Click();
    EXPECT_EQ(text, QStringLiteral("Do you want delete keep me ?"));
    EXPECT_EQ(title, QStringLiteral("Confirm"));
    EXPECT_EQ(icon, QMessageBox::Question);
    EXPECT_EQ(buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(frm.Engine().Topics().size(), 1u);
    EXPECT_EQ(Captions(), QStringList{QStringLiteral("keep me")});
    // No only answers the question: the tick is left as it was.
    EXPECT_FALSE(frm.Engine().IsRunning());
    EXPECT_TRUE(frm->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(TopicCommandsTest, CancelledDialogsChangeNothing) {
    AnswerTopicDialog(QStringLiteral("never"), {}, ClosedUrl(), false);
    frm->AddTopicBtnClick();
    EXPECT_TRUE(frm.Engine().Topics().empty());
    EXPECT_TRUE(frm.ScrollBox1()->Buttons().isEmpty());

    // The handed-over URL is offered, not taken.
    QString offered, offeredName;
    WhenModal<TAddEditFrm>([&](TAddEditFrm* dialog) {
        offered = Child<QLineEdit>(*dialog, "UrlEdit")->text();
        // Both texts are joined, so a single isEmpty() shows that neither field was filled in
        // beforehand.
        offeredName = Child<QLineEdit>(*dialog, "NameEdit")->text() +
                      Child<QLineEdit>(*dialog, "DescEdit")->text();
        Child<QPushButton>(*dialog, "FlatButton1")->click();
    });
    frm->AddTopicForUrl(QStringLiteral("http://127.0.0.1:1/handed"));
    EXPECT_EQ(offered, QStringLiteral("http://127.0.0.1:1/handed"));
    EXPECT_TRUE(offeredName.isEmpty());
    EXPECT_TRUE(frm.Engine().Topics().empty());

    // Confirmed, with the URL changed by the user.
    AnswerTopicDialog(QStringLiteral("handed"), {}, QStringLiteral("http://127.0.0.1:1/changed"));
    // The form is handed one URL and the dialog returns another; the one in the dialog is stored.
    // The description was left empty and so becomes the changed URL too, not the one handed over.
    frm->AddTopicForUrl(QStringLiteral("http://127.0.0.1:1/handed"));
    ASSERT_EQ(frm.Engine().Topics().size(), 1u);
    EXPECT_EQ(frm.Engine().Topics()[0].Url, "http://127.0.0.1:1/changed");
    EXPECT_EQ(frm.Engine().Topics()[0].Description, "http://127.0.0.1:1/changed");
}

TEST_F(TopicCommandsTest, AUrlWhileTheDialogIsOpenLeavesTheDialogAlone) {
    QString urlAfter;
    WhenModal<TAddEditFrm>([&](TAddEditFrm* dialog) {
        Child<QLineEdit>(*dialog, "NameEdit")->setText(QStringLiteral("first"));
        // Called from inside the open dialog's event loop. It has to return at once, without a
        // second dialog and without touching the fields; the dialog then goes on and adds its own
        // topic alone.
        frm->AddTopicForUrl(QStringLiteral("http://127.0.0.1:1/second"));
        urlAfter = Child<QLineEdit>(*dialog, "UrlEdit")->text();
        Child<QPushButton>(*dialog, "FlatButton2")->click();
    });
    frm->AddTopicForUrl(QStringLiteral("http://127.0.0.1:1/first"));
    EXPECT_EQ(urlAfter, QStringLiteral("http://127.0.0.1:1/first"));
    ASSERT_EQ(frm.Engine().Topics().size(), 1u);
    EXPECT_EQ(frm.Engine().Topics()[0].Url, "http://127.0.0.1:1/first");
}

TEST_F(TopicCommandsTest, EditKeepsStateTextAndCountdown) {
    AddThroughDialog(QStringLiteral("old name"));
    TopicTable& topic = frm.Engine().Topics()[0];
    // Values a new topic does not have, so any field the edit set back would be noticed. 16 is the
    // length of the stored text.
    topic.State = tsNew;
    topic.LastText = "stored page text";
    topic.LastLength = 16;
    topic.Countdown = 37;
    topic.CheckCount = 4;
    frm.Engine().ShowTopicState(0, tsNew, true);

    // Cancel first: nothing moves.
    AnswerTopicDialog(QStringLiteral("ignored"), QStringLiteral("ignored"),
                      QStringLiteral("http://ignored"), false);
    MenuOn(0);
    frm->Edit1Click();
    EXPECT_EQ(frm.Engine().Topics()[0].Name, "old name");

    QString shownName, shownUrl;
    WhenModal<TAddEditFrm>([&](TAddEditFrm* dialog) {
        shownName = Child<QLineEdit>(*dialog, "NameEdit")->text();
        shownUrl = Child<QLineEdit>(*dialog, "UrlEdit")->text();
        Child<QLineEdit>(*dialog, "NameEdit")->setText(QStringLiteral("new name"));
        Child<QPushButton>(*dialog, "FlatButton2")->click();
    });
    // The menu is not opened again: the cancelled edit left it on topic 0, so the second edit acts
    // on the same one.
    frm->Edit1Click();
    EXPECT_EQ(shownName, QStringLiteral("old name"));
    EXPECT_EQ(shownUrl, ClosedUrl());
    // Taken from the table again, so the checks do not rest on the earlier reference still being
    // valid after the edit.
    const TopicTable& edited = frm.Engine().Topics()[0];
    EXPECT_EQ(edited.Name, "new name");
    EXPECT_EQ(edited.Url, ClosedUrl().toStdString());
    EXPECT_EQ(edited.State, tsNew);
    EXPECT_EQ(edited.LastText, "stored page text");
    EXPECT_EQ(edited.LastLength, 16);
    EXPECT_EQ(edited.Countdown, 37);
    EXPECT_EQ(edited.CheckCount, 4);
    // The caption is the name as typed, without the fill, until a resize.
    EXPECT_EQ(frm.ScrollBox1()->FindButton(0)->text(), QStringLiteral("new name"));
    EXPECT_EQ(frm.ScrollBox1()->FindButton(0)->toolTip(), ClosedUrl());
}

TEST_F(TopicCommandsTest, OpeningHandsTheUrlToTheDesktopAndMarksRead) {
    UrlCatcher catcher;
    const struct {
        const char* stored;
        const char* opened;
        uint8_t state;
    } cases[] = {
        {"http://127.0.0.1:1/a?x=1", "http://127.0.0.1:1/a?x=1", tsNew},
        {"127.0.0.1:1/no-scheme", "http://127.0.0.1:1/no-scheme", tsFailed},
        {"HTTPS://127.0.0.1:1/upper", "https://127.0.0.1:1/upper", tsRead},
    };
    for (const auto& c : cases) {
        // The topic goes straight into the table, past the dialog, so its button has to be made by
        // hand. The new topic is the last one, so its index is the size less one.
        AddTopic(frm.Engine().Topics(), "topic", "", c.stored);
        frm.Engine().Topics().back().State = c.state;
        int index = int(frm.Engine().Topics().size()) - 1;
        frm.ScrollBox1()->CreateTopicButton(index);
        frm.Engine().ShowTopicState(index, c.state, true);
    }
    // A click on the button, then "Open" from the action menu.
    frm.ScrollBox1()->FindButton(0)->click();
    MenuOn(1);
    frm->Open1Click();
    // The third way to open: the handler is called with the button itself, without a click or a
    // menu.
    frm->OpenTopic(frm.ScrollBox1()->FindButton(2));
    ASSERT_EQ(catcher.Opened.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(catcher.Opened[i].toString(), QString::fromLatin1(cases[i].opened)) << i;
        EXPECT_EQ(frm.Engine().Topics()[size_t(i)].State, tsRead) << i;
        EXPECT_EQ(frm.Engine().Topics()[size_t(i)].Url, cases[i].stored) << "the stored URL stays";
    }
    // "Open" with no topic under the menu does nothing: the delete made the
    // list anew, and the topic the menu was opened on is gone.
    AnswerDelete(true);
    MenuOn(2);
    frm->Delete1Click();
    // The delete has set the menu's topic to -1. Open1Click finds no topic there, and the count of
    // opened URLs stays at three.
    ASSERT_EQ(frm->PopupTopic(), -1);
    frm->Open1Click();
    EXPECT_EQ(catcher.Opened.size(), 3);
}

// Only what the fetch would fetch, an http or https page, is handed to the
// desktop; an address that merely contains "http://" opens nothing, and the
// topic is still marked read.
TEST_F(TopicCommandsTest, OpeningHandsOnlyWebPagesToTheDesktop) {
    UrlCatcher catcher;
    const char* const refused[] = {
        "file:///etc/passwd#http://", "smb://host/share?http://",    "javascript:alert(1)//http://",
        "ftp://127.0.0.1/x?http://",  "FILE:///etc/passwd?http://x",
    };
    // Topics are not removed between rounds, so the index runs from 0 to 4 and the list of opened
    // URLs has to stay empty throughout.
    for (const char* address : refused) {
        SCOPED_TRACE(address);
        AddTopic(frm.Engine().Topics(), "topic", "", address);
        frm.Engine().Topics().back().State = tsNew;
        const int index = int(frm.Engine().Topics().size()) - 1;
        frm.ScrollBox1()->CreateTopicButton(index);
        frm.ScrollBox1()->FindButton(index)->click();
        EXPECT_TRUE(catcher.Opened.isEmpty());
        EXPECT_EQ(frm.Engine().Topics()[size_t(index)].State, tsRead);
        // The button has to follow the state: the picture turns green although nothing was opened.
        EXPECT_EQ(GlyphOf(frm.ScrollBox1()->FindButton(index)), Pictures::StateGreen);
    }
    // Without a scheme the page is fetched over http, and opened so.
    AddTopic(frm.Engine().Topics(), "topic", "", "127.0.0.1:1/page?from=http://elsewhere");
    frm.ScrollBox1()->CreateTopicButton(int(frm.Engine().Topics().size()) - 1);
    frm.ScrollBox1()->FindButton(int(frm.Engine().Topics().size()) - 1)->click();
    ASSERT_EQ(catcher.Opened.size(), 1);
    EXPECT_EQ(catcher.Opened[0].scheme(), QStringLiteral("http"));
    EXPECT_EQ(catcher.Opened[0].host(), QStringLiteral("127.0.0.1"));
}

TEST_F(TopicCommandsTest, MarkAsReadOnlyForNewTopicsAndWithoutTheBrowser) {
    UrlCatcher catcher;
    for (uint8_t state : {tsRead, tsNew, tsFailed}) {
        AddTopic(frm.Engine().Topics(), "t", "", ClosedUrl().toStdString());
        frm.Engine().Topics().back().State = state;
    }
    // Builds the buttons for the whole table in one go, after the three topics were put in
    // directly.
    frm.ScrollBox1()->BuildTopicButtons();
    // In the order of the states above: read, new, failed. Only the new topic, at index 1, offers
    // the two items.
    const bool visible[] = {false, true, false};
    for (int i = 0; i < 3; ++i) {
        MenuOn(i);
        // The items are shown or hidden for the topic the menu stands on, so this runs after
        // MenuOn and before the actions are read.
        frm->ActionMenuPopup();
        EXPECT_EQ(frm.Action("Setasread1")->isVisible(), visible[i]) << i;
        EXPECT_EQ(frm.Action("WhatChanged1")->isVisible(), visible[i]) << i;
        EXPECT_TRUE(frm.Action("Checkit1")->isVisible() && frm.Action("Open1")->isVisible() &&
                    frm.Action("Edit1")->isVisible() && frm.Action("Delete1")->isVisible());
    }
    MenuOn(1);
    frm->Setasread1Click();
    EXPECT_EQ(frm.Engine().Topics()[1].State, tsRead);
    EXPECT_TRUE(catcher.Opened.isEmpty());
    // The action menu's items in their order, "Checkit!" with the tick page.
    QStringList texts;
    // actions() returns hidden items too, so the list does not depend on the topic's state.
    for (QAction* a : frm.Find<QMenu>("ActionMenu")->actions())
        texts << a->text();
    EXPECT_EQ(texts,
              (QStringList{"Checkit!", "Open", "Edit", "Delete", "Mark as read", "What changed"}));
    EXPECT_FALSE(frm.Action("Checkit1")->icon().isNull());
    EXPECT_TRUE(frm.Action("Open1")->icon().isNull());
}

TEST_F(TopicCommandsTest, CheckCommandsMakeTopicsDue) {
    frm->Checkall1Click(); // empty table: nothing to do, nothing breaks
    for (int i = 0; i < 3; ++i) {
        AddTopic(frm.Engine().Topics(), "t", "", ClosedUrl().toStdString());
        // The countdowns are 50, 51 and 52. Checking topic 1 alone sets the middle one to 0 and
        // leaves the others; checking all then brings every one to 0, which makes it due.
        frm.Engine().Topics().back().Countdown = 50 + i;
    }
    frm.ScrollBox1()->BuildTopicButtons();
    MenuOn(1);
    frm->Checkit1Click();
    EXPECT_EQ(frm.Engine().Topics()[0].Countdown, 50);
    EXPECT_EQ(frm.Engine().Topics()[1].Countdown, 0);
    EXPECT_EQ(frm.Engine().Topics()[2].Countdown, 52);
    frm->Checkall1Click();
    for (const TopicTable& t : frm.Engine().Topics())
        EXPECT_EQ(t.Countdown, 0);
}

TEST_F(TopicCommandsTest, NamesInAnyScriptSurviveAsUtf8) {
    const QString name = QStringLiteral("Тема 話題 ελληνικά");
    AnswerTopicDialog(name, QStringLiteral("описание"), QStringLiteral("http://127.0.0.1:1/ü"));
    frm->AddTopicBtnClick();
    ASSERT_EQ(frm.Engine().Topics().size(), 1u);
    // The table holds UTF-8 bytes in a std::string, so the expected name is converted the same
    // way. The caption check then covers the way back from those bytes to a QString.
    EXPECT_EQ(frm.Engine().Topics()[0].Name, name.toUtf8().toStdString());
    EXPECT_EQ(frm.Engine().Topics()[0].Description, "описание");
    EXPECT_EQ(Captions(), QStringList{name});
}

} // namespace
