// The topic dialog's options panel: what it shows and gives back, what it
// refuses, how it opens and closes and that it stays as the user left it;
// and the options reaching the monitor through Add and Edit.
#include "engine/Monitor.h"
#include "support/gui/MainFrmTestSupport.h"

#include "ui/FlatTitlebar.h"
#include "ui/FormPlacement.h"
#include "ui/TAddEditFrm.h"
#include "ui/TMainFrm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>

using namespace MainFrmTest;

// Lets a failed comparison of options say which differ: their text form.
void PrintTo(const TopicOptions& options, std::ostream* out) {
    // googletest finds PrintTo through the namespace of its argument, which is why it stands
    // outside the unnamed namespace below. An empty text is printed as "defaults", so the message
    // is never a bare pair of braces.
    const std::string text = options.ToText();
    *out << "{" << (text.empty() ? std::string("defaults") : text) << "}";
}

namespace {

// Removes the dialog's whole group from the user's settings, so that whether the options were left
// open cannot carry over from one test to the next. The temporary QSettings writes the change back
// when it is destroyed at the end of the statement.
void ForgetOptionsShown() {
    QSettings(QSettings::UserScope, FormPlacement::StoreName())
        .remove(QStringLiteral("TAddEditFrm"));
}

// Fills in every field without checking any, because some tests need options that are unusable.
// Whether they can be used is asked separately, through Problem(). An interval of 0 minutes means
// that the topic has none of its own.
TopicOptions Make(AlertWhen alert, const char* phrase, bool numbers, const char* pattern,
                  bool regex, int minutes) {
    TopicOptions o;
    o.Alert = alert;
    o.Phrase = phrase;
    o.IgnoreNumbers = numbers;
    o.IgnorePattern = pattern;
    o.PatternIsRegex = regex;
    o.IntervalMinutes = minutes;
    return o;
}

// Works on a dialog of its own, without a main window or an engine. Tests put options in through
// SetOptions or the controls, press the tick through Accept() and compare what Options() gives
// back.
class TopicOptionsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ForgetOptionsShown();
        dialog = std::make_unique<TAddEditFrm>();
    }
    void TearDown() override {
        CancelModalWatches();
        dialog.reset();
        ForgetOptionsShown();
    }

    // Presses the tick with a usable name and URL; whether the dialog
    // accepted. Message boxes are noted in `messages` and closed.
    bool Accept() {
        // A message box blocks FlatButton2Click() until it is answered, so the answer has to come
        // from a timer, which the box's own event loop keeps running. It fires every 10 ms and
        // closes as many boxes as appear.
        QTimer answer;
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, [this] {
            // The active modal widget may be missing or may be no message box; the cast gives null
            // in both cases and the timer tries again.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                messages << box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        answer.start();
        // Only empty fields are filled, so a value the test has set, such as a name that is too
        // short, still reaches the dialog's checks.
        if (Name()->text().isEmpty())
            Name()->setText(QStringLiteral("name"));
        if (Child<QLineEdit>(*dialog, "UrlEdit")->text().isEmpty())
            Child<QLineEdit>(*dialog, "UrlEdit")->setText(QStringLiteral("http://127.0.0.1/"));
        // Tests call this repeatedly on one dialog. Without the reset, an Accepted from an earlier
        // call would pass for the answer to this one.
        dialog->setResult(QDialog::Rejected);
        dialog->FlatButton2Click();
        return dialog->result() == QDialog::Accepted;
    }

    QLineEdit* Name() const { return Child<QLineEdit>(*dialog, "NameEdit"); }
    template <typename T> T* Control(const char* name) const { return Child<T>(*dialog, name); }

    // A pointer, so that SetUp can clear the stored state before the dialog is constructed and
    // TearDown can clear it again after the dialog is gone.
    std::unique_ptr<TAddEditFrm> dialog;
    // Grows with each box that Accept() closes; tests clear it before a call whose messages they
    // count.
    QStringList messages;
};

// One dialog takes all the cases in turn, so a control that keeps a value from the case before
// shows up as a difference. That is why the defaults come last, after every option has been set
// once.
TEST_F(TopicOptionsDialogTest, OptionsGoThroughTheControlsUnchanged) {
    const struct {
        const char* what;
        TopicOptions options;
        const char* alertShown;
    } cases[] = {
        {"everything set",
         Make(AlertWhen::TextAppears, "Neue Beiträge", true, "(\\d+ views|ads)", true, 1440),
         "this text appears"},
        {"text added", Make(AlertWhen::TextAdded, "", false, "", false, 0), "text is added"},
        {"a phrase kept while not asked for",
         Make(AlertWhen::PageChanges, "kept", false, "", false, 0), "the page changes"},
        {"numbers", Make(AlertWhen::PageChanges, "", true, "", false, 0), "the page changes"},
        {"plain text that is no expression",
         Make(AlertWhen::PageChanges, "", false, "Online: (", false, 0), "the page changes"},
        {"the expression flag alone", Make(AlertWhen::PageChanges, "", false, "", true, 0),
         "the page changes"},
        {"the shortest interval", Make(AlertWhen::TextAdded, "", false, "", false, 1),
         "text is added"},
        {"defaults after all that", TopicOptions{}, "the page changes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A case that is itself unusable would be refused by Accept() below and say nothing about
        // the controls.
        ASSERT_TRUE(c.options.Problem().empty());
        dialog->SetOptions(c.options);
        EXPECT_EQ(dialog->Options(), c.options);
        EXPECT_EQ(Control<QComboBox>("AlertCombo")->currentText(), QString::fromUtf8(c.alertShown));
        EXPECT_EQ(Control<QLineEdit>("PhraseEdit")->text(),
                  QString::fromStdString(c.options.Phrase));
        // The phrase can be edited only while the alert asks for one. The text is kept regardless,
        // as the case "kept" shows with PageChanges.
        EXPECT_EQ(Control<QLineEdit>("PhraseEdit")->isEnabled(),
                  c.options.Alert == AlertWhen::TextAppears);
        // 0 minutes shows as an unticked box with the minutes disabled, any other number as a
        // ticked one.
        EXPECT_EQ(Control<QCheckBox>("IntervalCheck")->isChecked(), c.options.IntervalMinutes != 0);
        EXPECT_EQ(Control<QSpinBox>("IntervalSpin")->isEnabled(), c.options.IntervalMinutes != 0);
        messages.clear();
        EXPECT_TRUE(Accept());
        EXPECT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString();
        // Compared a second time because accepting must not tidy anything away, such as a phrase
        // in a disabled field.
        EXPECT_EQ(dialog->Options(), c.options);
    }
}

TEST_F(TopicOptionsDialogTest, WhatTheUserSetsIsWhatComesOut) {
    dialog->ShowOptions(true);
    dialog->show();
    // The test types and clicks like a user, so it waits until the window is active and can hold
    // the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    auto* phrase = Control<QLineEdit>("PhraseEdit");
    auto* spin = Control<QSpinBox>("IntervalSpin");
    EXPECT_FALSE(phrase->isEnabled());
    // Index 2 is AlertWhen::TextAppears, the choice that enables the phrase.
    Control<QComboBox>("AlertCombo")->setCurrentIndex(2);
    ASSERT_TRUE(phrase->isEnabled());
    QTest::keyClicks(phrase, QStringLiteral("sold out"));
    QTest::mouseClick(Control<QCheckBox>("NumbersCheck"), Qt::LeftButton);
    QTest::keyClicks(Control<QLineEdit>("IgnoreEdit"), QStringLiteral("^Visitors: .*$"));
    QTest::mouseClick(Control<QCheckBox>("RegexCheck"), Qt::LeftButton);
    EXPECT_FALSE(spin->isEnabled());
    QTest::mouseClick(Control<QCheckBox>("IntervalCheck"), Qt::LeftButton);
    ASSERT_TRUE(spin->isEnabled());
    EXPECT_EQ(spin->value(), 60) << "an own interval starts from an hour";
    // Selects the 60, so that the typed digits replace it instead of joining it.
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("15"));
    EXPECT_EQ(dialog->Options(),
              Make(AlertWhen::TextAppears, "sold out", true, "^Visitors: .*$", true, 15));
    // Beyond a day the box stops at a day.
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("5000"));
    // Takes over the typed text at once; otherwise the spin box might wait for Return or for the
    // focus to leave.
    spin->interpretText();
    // The spin box can reject a digit that would pass its maximum, so typing 5000 may end at 500
    // rather than at the limit. Hence "at most" and not "equal".
    EXPECT_LE(dialog->Options().IntervalMinutes, TopicOptions::MaxIntervalMinutes);
    // Turned off, the interval is the program's again.
    QTest::mouseClick(Control<QCheckBox>("IntervalCheck"), Qt::LeftButton);
    // The tick decides: the spin box may still hold a number, but the options report 0.
    EXPECT_EQ(dialog->Options().IntervalMinutes, 0);
    dialog->hide();
}

TEST_F(TopicOptionsDialogTest, UnusableOptionsAreRefusedWithTheReasonAndNothingIsLost) {
    const struct {
        const char* what;
        // Held by value, with the phrase copied by Make. The case of 1001 characters, one over the
        // limit, can therefore be built from a temporary string.
        TopicOptions options;
        const char* said; // words of the reason
    } cases[] = {
        {"unclosed group", Make(AlertWhen::PageChanges, "", false, "(views|ads", true, 0),
         "not a valid regular expression"},
        {"nothing to repeat", Make(AlertWhen::TextAdded, "", true, "*x", true, 30),
         "not a valid regular expression"},
        {"no phrase to look for", Make(AlertWhen::TextAppears, "", false, "", false, 0),
         "give the text"},
        {"blanks are no phrase", Make(AlertWhen::TextAppears, "   ", false, "", false, 0),
         "give the text"},
        {"a phrase too long",
         Make(AlertWhen::TextAppears, std::string(1001, 'p').c_str(), false, "", false, 0),
         "at most 1000 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetOptionsShown();
        // Closes the panel for each case, so that finding it open at the end shows that the
        // refusal opened it.
        dialog->ShowOptions(false);
        dialog->SetFields(QStringLiteral("forum"), QString(), QStringLiteral("http://127.0.0.1/"));
        dialog->SetOptions(c.options);
        const std::string reason = c.options.Problem();
        // Checks the case itself: the options must be unusable for the reason the case is about,
        // not for another one.
        ASSERT_NE(reason.find(c.said), std::string::npos) << reason;
        messages.clear();
        EXPECT_FALSE(Accept());
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages.front(),
                  QStringLiteral("The options cannot be kept: %1. Correct them, or cancel.")
                      .arg(QString::fromStdString(reason)));
        // Everything as typed; the options show, where the fault is.
        EXPECT_EQ(dialog->Options(), c.options);
        EXPECT_EQ(Name()->text(), QStringLiteral("forum"));
        EXPECT_TRUE(Control<QLineEdit>("DescEdit")->text().isEmpty()) << "not filled on refusal";
        EXPECT_TRUE(dialog->OptionsShown());
    }
    // The fields' own checks come first, with their own words.
    dialog->SetFields(QStringLiteral("abc"), QString(), QStringLiteral("http://127.0.0.1/"));
    messages.clear();
    // The name has only three characters, and the options still hold the overlong phrase of the
    // last case. Both are at fault, so a single message shows that the name is checked first and
    // that the check stops there.
    EXPECT_FALSE(Accept());
    EXPECT_EQ(messages, QStringList{QStringLiteral("too few character !")});
}

TEST_F(TopicOptionsDialogTest, ARefusedExpressionLeavesTheDialogOpenWithTheText) {
    // Run with exec(), unlike the fixture's dialog, because only a running modal loop can show
    // that a refusal leaves the dialog open.
    TAddEditFrm real;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QString patternAfter;
    bool stillOpen = false;
    // Three handlers are nested, for the dialog, the message box and the dialog again. Each is
    // queued just before the step that brings up its window, because exec() and the box both
    // block. They write to the locals above by reference, which is sound because exec() runs
    // further down in this same function.
    WhenModal<TAddEditFrm>([&](TAddEditFrm* d) {
        Child<QLineEdit>(*d, "NameEdit")->setText(QStringLiteral("<b>forum</b>"));
        Child<QLineEdit>(*d, "UrlEdit")->setText(QStringLiteral("http://127.0.0.1/"));
        d->ShowOptions(true);
        // The bracket is never closed, so the text is no valid expression. It would do as plain
        // text, so the refusal also needs RegexCheck to be ticked.
        QTest::keyClicks(Child<QLineEdit>(*d, "IgnoreEdit"), QStringLiteral("[0-9"));
        Child<QCheckBox>(*d, "RegexCheck")->setChecked(true);
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            text = box->text();
            format = box->textFormat();
            Screenshot(QStringLiteral("topic-dialog-options-refused"));
            box->button(QMessageBox::Ok)->click();
            // Once the box is closed the dialog is the active modal widget again. This handler
            // notes its state and then cancels it, which is what ends exec().
            WhenModal<TAddEditFrm>([&](TAddEditFrm* again) {
                stillOpen = again->isVisible();
                patternAfter = Child<QLineEdit>(*again, "IgnoreEdit")->text();
                Child<QPushButton>(*again, "FlatButton1")->click();
            });
        });
        Child<QPushButton>(*d, "FlatButton2")->click();
    });
    // Rejected comes from the cancel in the innermost handler. Had the tick closed the dialog,
    // exec() would have returned Accepted and `stillOpen` would still be false.
    EXPECT_EQ(real.exec(), QDialog::Rejected);
    EXPECT_TRUE(text.startsWith(
        QStringLiteral("The options cannot be kept: the text to ignore is not a valid regular "
                       "expression: ")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(" at character "))) << "where the error is";
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(patternAfter, QStringLiteral("[0-9"));
}

TEST_F(TopicOptionsDialogTest, MoreOpensTheOptionsBelowTheFieldsAndLessClosesThemAsBefore) {
    // The title bar, 92 pixels of fields and 36 pixels for the row of buttons. The panels'
    // positions below are checked against the same sums.
    const int closedHeight = FlatTitlebar::BarHeight + 92 + 36;
    auto* more = Control<QPushButton>("MoreButton");
    auto* buttons = Control<QWidget>("ButtonPanel");
    auto* options = Control<QWidget>("OptionsPanel");
    dialog->SetFields(QStringLiteral("Forum thread"), QStringLiteral("Release notes"),
                      QStringLiteral("http://127.0.0.1/thread?id=42"));
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    // Closed, as the dialog always was.
    EXPECT_FALSE(dialog->OptionsShown());
    EXPECT_EQ(dialog->size(), QSize(400, closedHeight));
    EXPECT_FALSE(options->isVisible());
    EXPECT_EQ(buttons->geometry(), QRect(0, FlatTitlebar::BarHeight + 92, 400, 36));
    EXPECT_EQ(more->text(), QStringLiteral("More"));
    EXPECT_TRUE(more->geometry().right() < Control<QPushButton>("FlatButton1")->geometry().left());
    Screenshot(QStringLiteral("topic-dialog-options-closed"));

    QTest::mouseClick(more, Qt::LeftButton);
    ASSERT_TRUE(dialog->OptionsShown());
    EXPECT_TRUE(options->isVisible());
    EXPECT_EQ(more->text(), QStringLiteral("Less"));
    EXPECT_GT(dialog->height(), closedHeight);
    EXPECT_EQ(dialog->width(), 400);
    // The fields stay; the options come between them and the buttons.
    EXPECT_EQ(Control<QLineEdit>("UrlEdit")->geometry(), QRect(120, 69, 257, 20));
    EXPECT_EQ(options->geometry().top(), FlatTitlebar::BarHeight + 92);
    // QRect::bottom() is the last row inside the rectangle: top 10 and height 5 give 14. The + 1
    // here and in the next check turns it into the edge where the neighbour begins.
    EXPECT_EQ(buttons->geometry().top(), options->geometry().bottom() + 1);
    EXPECT_EQ(buttons->geometry().bottom() + 1, dialog->height());
    // Every control of the panel lies inside it, none on another.
    QList<QRect> taken;
    // Direct children only: the combo box and the spin box have inner widgets that lie on top of
    // them and count from their corner, so they would fail both checks.
    for (QWidget* child : options->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        EXPECT_TRUE(options->rect().contains(child->geometry()))
            << child->objectName().toStdString();
        // Each control is compared with those before it, which covers every pair once.
        for (const QRect& other : taken)
            EXPECT_FALSE(other.intersects(child->geometry())) << child->objectName().toStdString();
        taken << child->geometry();
    }
    Control<QComboBox>("AlertCombo")->setCurrentIndex(2);
    Control<QLineEdit>("PhraseEdit")->setText(QStringLiteral("sold out"));
    Control<QCheckBox>("IntervalCheck")->setChecked(true);
    Screenshot(QStringLiteral("topic-dialog-options-open"));

    // Alt+M closes and opens again, from wherever the keyboard is (the
    // button shows itself pressed for a moment first, and takes the focus).
    Name()->setFocus();
    QTest::keyClick(dialog.get(), Qt::Key_M, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->OptionsShown(); }, WaitMs));
    EXPECT_EQ(dialog->size(), QSize(400, closedHeight));
    EXPECT_EQ(buttons->geometry().top(), FlatTitlebar::BarHeight + 92);
    QTest::keyClick(dialog.get(), Qt::Key_M, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->OptionsShown(); }, WaitMs));
    // Return on the toggle toggles; it does not take the dialog's answer.
    more->setFocus();
    QTest::keyClick(more, Qt::Key_Return);
    EXPECT_FALSE(dialog->OptionsShown());
    EXPECT_TRUE(dialog->isVisible());
    // Closed, the options are kept all the same.
    EXPECT_EQ(dialog->Options().Phrase, "sold out");
    dialog->hide();
}

TEST_F(TopicOptionsDialogTest, TabRunsThroughTheOptionsBetweenTheUrlAndTheButtons) {
    dialog->ShowOptions(true);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    // Walks the focus with Tab from the name field and notes each stop until it is back there. The
    // limit of 14 fits the longest round, 13 controls and the return to the first, and ends the
    // walk if the focus never comes back.
    auto order = [&] {
        Name()->setFocus();
        QStringList names;
        for (int i = 0; i < 14; ++i) {
            names << QApplication::focusWidget()->objectName();
            // The first entry is NameEdit as well, so only a later one means that the round is
            // complete.
            if (names.size() > 1 && names.back() == QLatin1String("NameEdit"))
                break;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        return names;
    };
    // The phrase and the minutes are passed over while they do not apply.
    EXPECT_EQ(order(), (QStringList{"NameEdit", "DescEdit", "UrlEdit", "AlertCombo", "NumbersCheck",
                                    "IgnoreEdit", "RegexCheck", "IntervalCheck", "MoreButton",
                                    "FlatButton1", "FlatButton2", "NameEdit"}));
    // Enables both controls that were passed over: TextAppears the phrase, and 5 minutes the spin
    // box.
    dialog->SetOptions(Make(AlertWhen::TextAppears, "x", false, "", false, 5));
    EXPECT_EQ(order(), (QStringList{"NameEdit", "DescEdit", "UrlEdit", "AlertCombo", "PhraseEdit",
                                    "NumbersCheck", "IgnoreEdit", "RegexCheck", "IntervalCheck",
                                    "IntervalSpin", "MoreButton", "FlatButton1", "FlatButton2",
                                    "NameEdit"}));
    dialog->hide();
}

TEST_F(TopicOptionsDialogTest, OpenOrClosedStaysForTheNextDialogAndTheNextRun) {
    EXPECT_FALSE(TAddEditFrm::StoredOptionsShown()) << "a new user starts closed";
    Control<QPushButton>("MoreButton")->click();
    ASSERT_TRUE(dialog->OptionsShown());
    // The same dialog shown again.
    dialog->show();
    dialog->hide();
    dialog->show();
    EXPECT_TRUE(dialog->OptionsShown());
    dialog->hide();
    // Written to the store's file, for the next run.
    const QString file = QSettings(QSettings::UserScope, FormPlacement::StoreName()).fileName();
    // Reads the file itself, because QSettings objects in one process share their values and could
    // answer from memory before anything had been written.
    QFile stored(file);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly)) << file.toStdString();
    EXPECT_TRUE(stored.readAll().contains("OptionsShown=true"));
    // A dialog made now, as the next run makes its own.
    TAddEditFrm next;
    EXPECT_TRUE(next.OptionsShown());
    // Compared with height() - 1, so an equal height passes: the new dialog is at least as tall as
    // the open one.
    EXPECT_GT(next.height(), dialog->height() - 1);
    Child<QPushButton>(next, "MoreButton")->click();
    EXPECT_FALSE(TAddEditFrm::StoredOptionsShown());
    // Made after the click, so it takes the closed state just stored, and with it the closed
    // height.
    TAddEditFrm third;
    EXPECT_FALSE(third.OptionsShown());
    EXPECT_EQ(third.size(), QSize(400, FlatTitlebar::BarHeight + 92 + 36));
}

// Follows the options on the way through the main window: its handlers open the topic dialog, and
// the result is read from the engine. The dialog is modal, so each test step queues its handler
// before the call that opens it.
class TopicOptionsThroughMainFrmTest : public ::testing::Test {
protected:
    void SetUp() override {
        ForgetOptionsShown();
        frm = MakeMainFrm();
        frm->show();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return frm->isVisible() && frm.Run().StartupDone(); }, WaitMs));
    }
    void TearDown() override {
        CancelModalWatches();
        ForgetOptionsShown();
    }

    MainFrmUnderTest frm;
};

// Add takes the dialog's options, and the next Add and a handed-over address
// start from defaults again; Edit shows the topic's own and keeps what the
// user changed, and a cancelled Edit changes nothing.
TEST_F(TopicOptionsThroughMainFrmTest, AddAndEditCarryTheOptions) {
    // Differs from the defaults in everything but the phrase, which TextAdded does not need. A
    // comparison with defaults further down therefore cannot pass by accident.
    const TopicOptions set = Make(AlertWhen::TextAdded, "", true, "Online: \\d+", true, 20);
    WhenModal<TAddEditFrm>([&](TAddEditFrm* dialog) {
        Child<QLineEdit>(*dialog, "NameEdit")->setText(QStringLiteral("with options"));
        Child<QLineEdit>(*dialog, "UrlEdit")->setText(ClosedUrl());
        dialog->SetOptions(set);
        Child<QPushButton>(*dialog, "FlatButton2")->click();
    });
    frm->AddTopicBtnClick();
    ASSERT_EQ(frm.Engine().Topics().size(), 1u);
    EXPECT_EQ(frm.Engine().Options(0), set);

    // The dialog still holds those; a handed-over address starts afresh.
    TopicOptions shownOnAdd = set;
    WhenModal<TAddEditFrm>([&](TAddEditFrm* dialog) {
        shownOnAdd = dialog->Options();
        Child<QPushButton>(*dialog, "FlatButton1")->click();
    });
    frm->AddTopicForUrl(QStringLiteral("http://127.0.0.1:1/handed"));
    EXPECT_EQ(shownOnAdd, TopicOptions{});
    ASSERT_EQ(frm.Engine().Topics().size(), 1u);

    // Edit: the topic's options show; the user's change is kept.
    MenuOn(*frm, 0);
    TopicOptions shownOnEdit;
    WhenModal<TAddEditFrm>([&](TAddEditFrm* dialog) {
        shownOnEdit = dialog->Options();
        Child<QComboBox>(*dialog, "AlertCombo")->setCurrentIndex(2);
        Child<QLineEdit>(*dialog, "PhraseEdit")->setText(QStringLiteral("sold out"));
        Child<QCheckBox>(*dialog, "IntervalCheck")->setChecked(false);
        Child<QPushButton>(*dialog, "FlatButton2")->click();
    });
    frm->Edit1Click();
    EXPECT_EQ(shownOnEdit, set);
    // Built from `set`, so the comparison also covers what the user did not touch: the ignored
    // numbers, the pattern and its expression flag have to come through Edit as they were.
    TopicOptions changed = set;
    changed.Alert = AlertWhen::TextAppears;
    changed.Phrase = "sold out";
    // Unticking the interval gives 0, not the 20 that was there before.
    changed.IntervalMinutes = 0;
    EXPECT_EQ(frm.Engine().Options(0), changed);
    EXPECT_EQ(frm.Engine().Topics()[0].Name, "with options");

    // Cancelled: nothing changes.
    MenuOn(*frm, 0);
    WhenModal<TAddEditFrm>([&](TAddEditFrm* dialog) {
        // Changes every option back to its default before cancelling, so that anything taken over
        // in spite of the cancel would show in the engine.
        dialog->SetOptions({});
        Child<QPushButton>(*dialog, "FlatButton1")->click();
    });
    frm->Edit1Click();
    EXPECT_EQ(frm.Engine().Options(0), changed);

    // The next Add starts from defaults, not from the edited topic's.
    shownOnAdd = changed;
    WhenModal<TAddEditFrm>([&](TAddEditFrm* dialog) {
        shownOnAdd = dialog->Options();
        Child<QPushButton>(*dialog, "FlatButton1")->click();
    });
    frm->AddTopicBtnClick();
    EXPECT_EQ(shownOnAdd, TopicOptions{});
}

} // namespace
