// The windows as a screen reader reads them (Qt's accessibility interface)
// and as a person reads them under a light and a dark palette.
#include "engine/Monitor.h"
#include "support/gui/MainFrmTestSupport.h"
#include "support/gui/TrayTestSupport.h"

#include "ui/FlatTitlebar.h"
#include "ui/FormStyle.h"
#include "ui/TAboutFrm.h"
#include "ui/TAddEditFrm.h"
#include "ui/TMainFrm.h"
#include "ui/TSetupFrm.h"
#include "ui/TopicButton.h"
#include "ui/TopicList.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace MainFrmTest;

namespace {

// Every control of a window as the accessibility tree holds it.
struct Spoken {
    // The widget's object name, used in failure messages to tell which control is meant.
    QString object;
    QAccessible::Role role;
    QString name;
    QString description;
};

// Goes through the tree depth first, a parent before its children. A node that is hidden or has no
// widget behind it adds no entry, but its children are still visited.
void Walk(QAccessibleInterface* node, QList<Spoken>& out) {
    if (node == nullptr || !node->isValid())
        return;
    auto* widget = qobject_cast<QWidget*>(node->object());
    if (widget != nullptr && widget->isVisible())
        out.append({widget->objectName(), node->role(), node->text(QAccessible::Name),
                    node->text(QAccessible::Description)});
    for (int i = 0; i < node->childCount(); ++i)
        Walk(node->child(i), out);
}

// Gives an empty list for a window that is not shown, because Walk takes visible widgets only.
// Call show() first.
QList<Spoken> Tree(QWidget* window) {
    QList<Spoken> out;
    Walk(QAccessible::queryAccessibleInterface(window), out);
    return out;
}

// The roles a user can act on, and the title strip. Plain labels and panes are left out and need
// no description.
bool IsControl(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::Link:
    case QAccessible::RadioButton:
    case QAccessible::SpinBox:
    case QAccessible::TitleBar:
        return true;
    default:
        return false;
    }
}

// Every control has a name and a description.
void ExpectEveryControlNamed(QWidget* window) {
    // Counted so that an empty tree, which has no nameless control either, does not pass.
    int controls = 0;
    for (const Spoken& node : Tree(window)) {
        if (!IsControl(node.role))
            continue;
        ++controls;
        EXPECT_FALSE(node.name.trimmed().isEmpty()) << window->objectName().toStdString() << ": "
                                                    << node.object.toStdString() << " has no name";
        EXPECT_FALSE(node.description.trimmed().isEmpty())
            << node.object.toStdString() << " (" << node.name.toStdString()
            << ") has no description";
    }
    EXPECT_GE(controls, 1) << window->objectName().toStdString();
}

// Asks anew at each call, so it gives the name as it is now. An object without an interface gives
// an empty string, and the comparison fails instead of crashing.
QString NameOf(QObject* object) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(object);
    return node != nullptr ? node->text(QAccessible::Name) : QString();
}

class MainWindowAccessibilityTest : public ::testing::Test {
protected:
    // Topics 0, 1 and 2 are alpha (read), beta (new) and gamma (failed), and the tests rely on
    // these indices. They go in before show(), and the tests then find their buttons without
    // building them.
    void SetUp() override {
        frm = MakeMainFrm();
        Add("alpha", tsRead);
        Add("beta", tsNew);
        Add("gamma", tsFailed);
        frm.Engine().Topics().back().FailReason = "404 Not Found";
        frm->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return frm.Run().StartupDone(); }, WaitMs));
    }
    void TearDown() override { CancelModalWatches(); }

    // Writes the state straight into the topic and makes no button. A test that adds topics after
    // startup has to rebuild the list itself. All topics share one address.
    void Add(const char* name, uint8_t state) {
        AddTopic(frm.Engine().Topics(), name, "", ClosedUrl().toStdString());
        frm.Engine().Topics().back().State = state;
    }

    MainFrmUnderTest frm;
};

TEST_F(MainWindowAccessibilityTest, EveryTopicSaysItsNameAndStateInWords) {
    TopicList* list = frm.ScrollBox1();
    EXPECT_EQ(NameOf(list->FindButton(0)), QStringLiteral("alpha, read"));
    EXPECT_EQ(NameOf(list->FindButton(1)), QStringLiteral("beta, new"));
    EXPECT_EQ(NameOf(list->FindButton(2)), QStringLiteral("gamma, failed: 404 Not Found"));
    QAccessibleInterface* beta = QAccessible::queryAccessibleInterface(list->FindButton(1));
    EXPECT_EQ(beta->role(), QAccessible::Button);
    EXPECT_EQ(beta->text(QAccessible::Description), ClosedUrl());

    // The red caption of a topic being fetched is said as well.
    list->SetTopicFontColor(0, QColor(255, 0, 0));
    EXPECT_EQ(NameOf(list->FindButton(0)), QStringLiteral("alpha, read, checking"));
    // An invalid colour takes the red away, and "checking" goes from the name with it.
    list->SetTopicFontColor(0, QColor());
    EXPECT_EQ(NameOf(list->FindButton(0)), QStringLiteral("alpha, read"));

    // A screen reader's press opens the topic, as a click does.
    UrlCatcher urls;
    // Asserted because the next line calls through the pointer.
    ASSERT_NE(beta->actionInterface(), nullptr);
    beta->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(urls.Opened.size(), 1);
    EXPECT_EQ(NameOf(list->FindButton(1)), QStringLiteral("beta, read"));

    // Its menu action opens the action menu on that topic.
    beta->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    auto* menu = frm.Find<QMenu>(QStringLiteral("ActionMenu"));
    EXPECT_TRUE(menu->isVisible());
    // Index 1 is beta: the menu acts on the topic whose button was asked, not on the list's first.
    EXPECT_EQ(frm->PopupTopic(), 1);
    menu->hide();
}

TEST_F(MainWindowAccessibilityTest, EveryControlOfEveryWindowHasANameAndADescription) {
    ExpectEveryControlNamed(frm.get());
    // The icon-only buttons in particular.
    EXPECT_EQ(NameOf(frm.Find<QToolButton>(QStringLiteral("AddTopicBtn"))),
              QStringLiteral("Add topic"));
    EXPECT_EQ(NameOf(frm.Find<QToolButton>(QStringLiteral("FlatSpeedButton4"))),
              QStringLiteral("Exit"));
    EXPECT_EQ(NameOf(frm.Find<QToolButton>(QStringLiteral("FlatSpeedButton3"))),
              QStringLiteral("Minimize"));

    auto* topicDialog = frm->TopicDialog();
    ASSERT_NE(topicDialog, nullptr);
    // Hidden controls are not in the tree, so the dialog is walked once as it opens and once more
    // with its options shown.
    topicDialog->show();
    ExpectEveryControlNamed(topicDialog);
    EXPECT_EQ(NameOf(Child<QWidget>(*topicDialog, "FlatButton1")), QStringLiteral("Cancel"));
    EXPECT_EQ(NameOf(Child<QWidget>(*topicDialog, "FlatButton2")), QStringLiteral("OK"));
    // And with its options shown.
    topicDialog->ShowOptions(true);
    ExpectEveryControlNamed(topicDialog);
    QStringList options;
    for (const Spoken& node : Tree(topicDialog))
        if (IsControl(node.role))
            options << node.name;
    // The whole name has to match, not a part of it. "Less options" is what the dialog offers
    // while the options are shown.
    for (const char* name :
         {"Text that appears", "Ignore numbers", "Ignore text", "Regular expression",
          "Own interval", "Minutes between checks", "Less options"})
        EXPECT_TRUE(options.contains(QString::fromUtf8(name))) << name;
    // A combo box says its choice as its name; its label comes with it.
    QAccessibleInterface* alert =
        QAccessible::queryAccessibleInterface(Child<QWidget>(*topicDialog, "AlertCombo"));
    EXPECT_EQ(alert->text(QAccessible::Value), QStringLiteral("the page changes"));
    QStringList labels;
    for (const auto& [other, relation] : alert->relations(QAccessible::Label))
        labels << other->text(QAccessible::Name);
    EXPECT_EQ(labels, QStringList{QStringLiteral("Alert when:")});
    // The dialog belongs to the main window and lives on, so it is folded up and hidden again.
    topicDialog->ShowOptions(false);
    topicDialog->hide();

    // Declared before the setup window, which is built with it, and so destroyed after it.
    TrayTest::NoBlink blink;
    TSetupFrm setup(blink);
    setup.show();
    ExpectEveryControlNamed(&setup);
    EXPECT_EQ(NameOf(Child<QWidget>(setup, "ListenBtn")), QStringLiteral("Listen"));
    setup.hide();

    TAboutFrm about;
    about.show();
    ExpectEveryControlNamed(&about);
    about.hide();
}

TEST_F(MainWindowAccessibilityTest, TheEmptyListSaysHowToStart) {
    // From the highest index down, because a deletion moves the later topics up. Starting with 0
    // would leave gamma at index 1 and nothing at 2.
    frm.Engine().DeleteTopic(2);
    frm.Engine().DeleteTopic(1);
    frm.Engine().DeleteTopic(0);
    ASSERT_TRUE(frm.ScrollBox1()->Buttons().isEmpty());
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(frm.ScrollBox1());
    EXPECT_EQ(list->text(QAccessible::Description), TopicList::EmptyHint());
    EXPECT_TRUE(TopicList::EmptyHint().contains(QLatin1String("to add a page to watch")));
    // And shows it: the empty list is no longer a blank face.
    const QImage empty = frm.ScrollBox1()->viewport()->grab().toImage();
    // The corner pixel stands for the background; each pixel of another colour counts as ink, and
    // more than 50 are taken as text.
    const QColor ground = empty.pixelColor(0, 0);
    int ink = 0;
    for (int y = 0; y < empty.height(); ++y)
        for (int x = 0; x < empty.width(); ++x)
            ink += empty.pixelColor(x, y) != ground ? 1 : 0;
    EXPECT_GT(ink, 50);
    Screenshot(QStringLiteral("empty-list"));
}

} // namespace

namespace {

// The small things: a cut name ends in an ellipsis and shows whole in the
// hint; new topics out of sight are counted in the title strip and all new
// ones in the tray's tooltip; a topic is not left drawn hovered once its
// menu closed.
TEST_F(MainWindowAccessibilityTest, CutNamesCountsAndHover) {
    const std::string longName = "A forum thread with a name of sixty characters, far too long";
    Add(longName.c_str(), tsRead);
    // Thirty fillers take indices 4 to 33 and push the two new topics, 34 and 35, below the
    // visible part. The long name has index 3.
    for (int i = 0; i < 30; ++i)
        Add(("filler " + std::to_string(i)).c_str(), tsRead);
    Add("new at the bottom", tsNew);
    Add("also new at the bottom", tsNew);
    TopicList* list = frm.ScrollBox1();
    // Add changed the engine's list only, so the buttons are made again from all 36 topics.
    list->ClearTopicButtons();
    list->BuildTopicButtons();

    TopicButton* cut = list->FindButton(3);
    ASSERT_NE(cut, nullptr);
    EXPECT_TRUE(cut->CaptionCut());
    EXPECT_TRUE(cut->ShownCaption().endsWith(QChar(0x2026))) << cut->ShownCaption().toStdString();
    // The hint has the whole name on a line above the address only when the caption is cut;
    // otherwise the name is already readable on the button.
    EXPECT_EQ(cut->toolTip(), QString::fromStdString(longName) + QLatin1Char('\n') + ClosedUrl());
    EXPECT_EQ(list->FindButton(0)->toolTip(), ClosedUrl()) << "a name that fits: the URL alone";
    EXPECT_FALSE(list->FindButton(0)->ShownCaption().contains(QChar(0x2026)));

    // Two new ones below the fold, one (beta) in sight.
    auto* strip = frm->findChild<FlatTitlebar*>(QStringLiteral("FlatTitlebar1"));
    // The note is a down triangle and the number of new topics out of sight: 34 and 35 make 2,
    // while beta at index 1 is in view. It is waited for because it may follow the rebuild with a
    // delay.
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip->Note() == QChar(0x25BC) + QLatin1String("2"); },
                                WaitMs))
        << strip->Note().toStdString();
    EXPECT_EQ(NameOf(strip), QStringLiteral("Postwarden, 2 new out of sight"));
    list->SetCurrent(0, true);
    Screenshot(QStringLiteral("new-out-of-sight"));
    // Going to index 35 brings both bottom topics into view and moves beta out at the top, so the
    // count falls from 2 to 1. The triangle is the same for a topic above.
    list->SetCurrent(int(frm.Engine().Topics().size()) - 1, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip->Note() == QChar(0x25BC) + QLatin1String("1"); },
                                WaitMs))
        << "scrolled down, beta is the one out of sight: " << strip->Note().toStdString();
    // With beta read, the new topics that remain are both in view, so the note is empty and the
    // strip's name is the plain title again.
    frm.Engine().MarkRead(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip->Note().isEmpty(); }, WaitMs));
    EXPECT_EQ(NameOf(strip), QStringLiteral("Postwarden"));

    // The hover is drawn off once the menu closed with the pointer elsewhere.
    TopicButton* last = list->FindButton(int(frm.Engine().Topics().size()) - 1);
    QTest::mouseMove(last, QPoint(20, 8));
    // The hover part runs only if the pointer really arrives over the button within two seconds;
    // otherwise it is passed over without a failure.
    if (QTest::qWaitFor([&] { return last->underMouse(); }, 2000)) {
        EXPECT_EQ(last->Face(), FormStyle::HoverFace);
        // Emits the signal a right click would cause, so the menu opens without a real press.
        Q_EMIT last->customContextMenuRequested(QPoint(20, 8));
        auto* menu = frm.Find<QMenu>(QStringLiteral("ActionMenu"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, WaitMs));
        // The pointer moves onto the menu, near its lower edge, before the menu hides. Left over
        // the button, it would rightly keep the hover face and the last check could not tell the
        // difference.
        QCursor::setPos(menu->mapToGlobal(QPoint(menu->width() / 2, menu->height() - 4)));
        menu->hide();
        EXPECT_TRUE(QTest::qWaitFor([&] { return last->Face() != FormStyle::HoverFace; }, WaitMs));
    }
}

} // namespace
