/*
 * Drives the config dialog, TSetupFrm, through its named child widgets and checks its look, its
 * values, its blink test and its sound file chooser. The dialog is built on a FakeBlink, which
 * stands where the tray icon would, so a test can see what the dialog asks of it and can also fake
 * an alert that the dialog did not start. Much of the behaviour hangs on one timer, TimerFlash: it
 * runs once after creation and again for each blink test, so tests that count or time blinking
 * first let the start-up run pass. Modal file dialogs are answered from a callback that is queued
 * before the dialog opens.
 */
#include "ui/TSetupFrm.h"

#include "ui/BlinkControl.h"
#include "ui/FlatTitlebar.h"

#include "support/PrintSetupValues.h"
#include "support/TempDir.h"
#include "support/gui/MainFrmTestSupport.h"
#include "support/gui/TrayTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>

#include <QFileSystemModel>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace TrayTest;
using MainFrmTest::Child;

namespace {
// The start-at-login check box names the desktop's own way of starting.
constexpr const char* StartupCaption = "Run Postwarden  when I log in";
} // namespace

namespace {

// Records what the dialog asks of the tray. The calls change the flag and a counter together,
// while a test that writes the flag directly fakes an alert from elsewhere and leaves the counters
// alone.
struct FakeBlink : BlinkControl {
    void StartBlinking() override {
        ++starts;
        blinking = true;
    }
    void StopBlinking() override {
        ++stops;
        blinking = false;
    }
    bool IsBlinking() const override { return blinking; }

    // Tests set this by hand to mean "a change was detected". Because starts then stays 0, a blink
    // begun by the dialog can be told from one that was already there.
    bool blinking = false;
    int starts = 0;
    int stops = 0;
};

// A fresh dialog and tray for each test, so no blink state or remembered folder in the dialog
// object carries over from one test to the next.
struct SetupFrmFixture : testing::Test {
    SetupFrmFixture() : dialog(std::make_unique<TSetupFrm>(tray)) {}

    // Lets the start-up firing of TimerFlash pass, so that it does not mix
    // with what a test does.
    void PassStartUpTimer() {
        // Waits on the real timer, so each call costs up to about two seconds. A failed ASSERT in
        // this helper leaves the helper but not the calling test, which goes on with the failure
        // recorded.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !Child<QTimer>(*dialog, "TimerFlash")->isActive(); }, WaitMs));
        // Assigns into the existing object instead of making a new one, because the dialog was
        // built on this very tray. Flag and counters go back to false and 0.
        tray = FakeBlink{};
    }

    // Must stay declared before the dialog: members are built in this order and destroyed in
    // reverse, so the tray exists when the dialog's constructor takes it and outlives the dialog.
    FakeBlink tray;
    std::unique_ptr<TSetupFrm> dialog;
};

TEST_F(SetupFrmFixture, WindowIsAFramelessOnTopDialogAtItsDesignPlace) {
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Postwarden - Config"));
    EXPECT_EQ(dialog->windowRole(), QStringLiteral("SetupFrm"));
    EXPECT_EQ(dialog->size(), QSize(365, 342));
    // Equal minimum and maximum sizes are how a window without a frame is held at one size.
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << "fixed border";
    // The design place, pulled left only as far as a narrow screen needs.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect::right() is the last column inside the area, hence the + 1. On a screen 800 wide
    // starting at 0 the limit is 799 + 1 - 365 = 435, so x is 435; at 1024 wide the limit is 659
    // and the design's 455 stands.
    EXPECT_EQ(dialog->pos(), QPoint(std::min(455, area.right() + 1 - 365), 231));
    EXPECT_GE(dialog->pos().x(), area.left());
    EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    ASSERT_NE(Child<FlatTitlebar>(*dialog, "FlatTitlebar1"), nullptr);
    EXPECT_EQ(Child<FlatTitlebar>(*dialog, "FlatTitlebar1")->Caption(), QStringLiteral("Config"));
    EXPECT_EQ(Child<FlatTitlebar>(*dialog, "FlatTitlebar1")->geometry(), QRect(0, 0, 365, 19));

    const QString shots = qEnvironmentVariable("POSTWARDEN_SHOTS");
    // Pictures are taken on request, and this one needs a real desktop because it grabs the whole
    // screen and not just the widget. It comes after the checks, since it changes the values and
    // the place of the dialog.
    if (!shots.isEmpty() && MissingDesktop().isEmpty()) {
        SetupValues values;
        values.SoundFile = QStringLiteral("/home/user/sounds/ding.wav");
        dialog->SetValues(values);
        dialog->move(40, 40); // wholly on the test screen
        dialog->show();
        QTest::qWait(500);
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            QDir(shots).filePath(QStringLiteral("config.png")));
        dialog->hide();
    }
}

TEST_F(SetupFrmFixture, ControlsHaveTheirTextsPlacesAndStates) {
    // One row per control. Positions are relative to the parent, so a control in a group box is
    // placed from that box's corner and moves with it.
    const struct {
        const char* name;
        const char* group; // the group box's title, or "" for the client area
        const char* text;
        QRect geometry; // empty size: a label, placed by its left end
    } controls[] = {
        {"FlatGroupBox1", "", "System", {8, 24, 337, 73}},
        {"StartupCheck", "System", StartupCaption, {40, 16, 273, 17}},
        {"allurlcheck", "System", "Check All URLs when Postwarden Start", {40, 40, 265, 17}},
        {"FlatGroupBox2", "", "Interval Timer", {8, 108, 337, 45}},
        {"Label3", "Interval Timer", "Check Time Interval", {18, 21, 0, 0}},
        {"FlatComboBox1", "Interval Timer", "120", {128, 15, 49, 24}},
        {"Label26", "Interval Timer", "seconds", {184, 21, 0, 0}},
        // One row taller for the desktop notification below the sound file.
        {"FlatGroupBox3", "", "Notification  Mode", {8, 168, 337, 128}},
        {"FlashCheck", "Notification  Mode", "Flash Tray Icon", {16, 24, 113, 25}},
        {"TestTrayBtn", "Notification  Mode", "test", {152, 24, 73, 20}},
        {"PlayCheck", "Notification  Mode", "Play Sound", {16, 56, 113, 25}},
        {"ListenBtn", "Notification  Mode", "", {152, 48, 73, 29}},
        {"Label1", "Notification  Mode", "Sound file:", {24, 81, 0, 0}},
        {"SoundFile", "Notification  Mode", "", {80, 80, 201, 20}},
        {"FlatButton2", "Notification  Mode", "...", {288, 80, 18, 18}},
        {"NotifyCheck", "Notification  Mode", "Desktop notification", {16, 102, 160, 20}},
        {"FlatButton1", "", "", {216, 304, 80, 22}},
        {"FlatButton3", "", "", {88, 304, 80, 22}},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        auto* widget = dialog->findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(widget, nullptr);
        // The cast gives null when the parent is the dialog itself. The title then compares as an
        // empty string, which matches the rows whose group is "".
        auto* group = qobject_cast<QGroupBox*>(widget->parentWidget());
        EXPECT_EQ(group ? group->title() : QString(), QString::fromUtf8(c.group));
        // Each kind of widget keeps its text under a different getter. A kind that none of the
        // casts knows would leave this empty and fail against a row that expects a text.
        QString text;
        if (auto* box = qobject_cast<QGroupBox*>(widget))
            text = box->title();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            text = button->text();
        else if (auto* label = qobject_cast<QLabel*>(widget))
            text = label->text();
        else if (auto* combo = qobject_cast<QComboBox*>(widget))
            text = combo->currentText();
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            text = edit->text();
        EXPECT_EQ(text, QString::fromUtf8(c.text));
        // A QRect with zero width or height counts as empty, so the 0, 0 size in the label rows
        // selects this looser check: the height must match exactly, the left end may move left.
        if (c.geometry.isEmpty()) {
            // At its place, or further left where a wide stand-in font would
            // push it under the control to its right.
            EXPECT_LE(widget->x(), c.geometry.x());
            EXPECT_EQ(widget->y(), c.geometry.y());
            for (QWidget* other :
                 widget->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                // Looks at siblings that start further right, the ones a label could run into.
                // Label3 at x 18, for example, is held against the combo box at x 128 and Label26
                // at x 184.
                if (other != widget && other->x() > widget->x()) {
                    EXPECT_FALSE(widget->geometry().intersects(other->geometry()))
                        << other->objectName().toStdString();
                }
            }
        } else
            EXPECT_EQ(widget->geometry(), c.geometry);
    }

    EXPECT_TRUE(Child<QCheckBox>(*dialog, "StartupCheck")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(*dialog, "allurlcheck")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(*dialog, "FlashCheck")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(*dialog, "PlayCheck")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(*dialog, "NotifyCheck")->isChecked());
    // The taller box still ends above OK and Cancel.
    EXPECT_LT(dialog->findChild<QWidget*>(QStringLiteral("FlatGroupBox3"))->geometry().bottom(),
              Child<QPushButton>(*dialog, "FlatButton1")->y());
    EXPECT_TRUE(Child<QLineEdit>(*dialog, "SoundFile")->isReadOnly());
    EXPECT_FALSE(Child<QPushButton>(*dialog, "ListenBtn")->icon().isNull())
        << "the listen button shows a picture";
    EXPECT_FALSE(Child<QPushButton>(*dialog, "FlatButton1")->icon().isNull());
    EXPECT_FALSE(Child<QPushButton>(*dialog, "FlatButton3")->icon().isNull());
    // A push button in a QDialog is auto-default unless told otherwise, and Return pressed
    // elsewhere in the dialog could then click it. With both properties off, Return in the
    // interval box can mean OK.
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
    }
    // The fixed waits of 2500 ms in the timer tests are chosen against this interval. If it grows
    // past them, those tests no longer wait long enough to see a second firing.
    EXPECT_EQ(Child<QTimer>(*dialog, "TimerFlash")->interval(), 2000);

    // A new dialog and a default SetupValues must agree. Changing a default in one place means
    // changing it in the other, and in the check box expectations above.
    EXPECT_EQ(dialog->Values(), SetupValues{});

    // A picture of the dialog for a person to look at.
    const QString shots = qEnvironmentVariable("POSTWARDEN_SHOTS");
    // Unlike the screen grab in the previous test, this renders the widget itself, so it asks for
    // no desktop.
    if (!shots.isEmpty()) {
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        dialog->grab().save(QDir(shots).filePath(QStringLiteral("config-dialog.png")));
        dialog->hide();
    }
}

// Sizes are compared in pixels, which do not vary with the screen's resolution setting as points
// do. family() returns the name that was asked for, so this passes even where the font is not
// installed and another is drawn.
TEST_F(SetupFrmFixture, FontsAreTrebuchetAtTheirPixelSizes) {
    const struct {
        const char* name;
        int pixels;
        bool bold;
    } fonts[] = {
        {"FlatTitlebar1", 12, true}, {"FlatGroupBox1", 12, true}, {"FlatGroupBox3", 12, true},
        {"StartupCheck", 11, false}, {"Label3", 11, false},       {"FlatComboBox1", 11, false},
        {"SoundFile", 11, false},    {"TestTrayBtn", 12, false},  {"FlatButton2", 12, false}};
    for (const auto& f : fonts) {
        SCOPED_TRACE(f.name);
        auto* widget = dialog->findChild<QWidget*>(QString::fromLatin1(f.name));
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->font().family(), QStringLiteral("Trebuchet MS"));
        EXPECT_EQ(widget->font().pixelSize(), f.pixels);
        EXPECT_EQ(widget->font().bold(), f.bold);
    }
}

TEST_F(SetupFrmFixture, IntervalBoxOffersSixValuesAndKeepsTypedText) {
    QComboBox* box = Child<QComboBox>(*dialog, "FlatComboBox1");
    EXPECT_TRUE(box->isEditable());
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    EXPECT_EQ(items, QStringList({"30", "60", "120", "180", "240", "600"}));
    // Index 2 is "120", the same text the controls test expects in the box.
    EXPECT_EQ(box->currentIndex(), 2);

    // Values() hands back the text as typed, without judging it: a number outside the list,
    // letters and nothing at all come through alike. Whoever reads IntervalText has to deal with
    // all three.
    for (const QString& typed : {QStringLiteral("45"), QStringLiteral("abc"), QString()}) {
        box->lineEdit()->selectAll();
        // The old text is deleted explicitly because the last round types nothing; with selection
        // alone the box would still read "abc".
        QTest::keyClick(box->lineEdit(), Qt::Key_Delete);
        QTest::keyClicks(box->lineEdit(), typed);
        EXPECT_EQ(dialog->Values().IntervalText, typed);
    }
    EXPECT_EQ(box->count(), 6) << "typed text never joins the list";

    box->setCurrentIndex(5);
    EXPECT_EQ(dialog->Values().IntervalText, QStringLiteral("600"));
}

// Desktop themes (a KDE or qt6ct one) give combo edits a font of their own,
// larger than the dialog's; the interval must still show whole.
TEST(SetupFrmThemeFont, TheIntervalShowsWholeUnderAThemesComboEditFont) {
    // Built without the fixture, because the theme's font has to be in force before the dialog is
    // constructed.
    QFont large(QStringLiteral("DejaVu Sans"));
    large.setPointSize(14);
    // Fonts can be set per widget class; QComboLineEdit is the class of the edit that Qt puts
    // inside an editable combo box.
    QApplication::setFont(large, "QComboLineEdit");
    FakeBlink tray;
    TSetupFrm dialog(tray);
    // The setting is global to the process, so it goes back to the application font at once for
    // the dialogs of later tests. This dialog already exists and must have its own font by now.
    QApplication::setFont(QApplication::font(), "QComboLineEdit");
    dialog.show();
    QComboBox* box = Child<QComboBox>(dialog, "FlatComboBox1");
    // 11 pixels is the dialog's own size for this box; the theme's 14 points must not have won.
    EXPECT_EQ(box->lineEdit()->font().pixelSize(), 11);
    for (const QString& value : {QStringLiteral("120"), QStringLiteral("600")}) {
        box->setCurrentText(value);
        // Measures the text in the edit's own font against the width inside the edit. Both values
        // have three digits, the longest that the list offers.
        EXPECT_LE(box->lineEdit()->fontMetrics().horizontalAdvance(value),
                  box->lineEdit()->contentsRect().width())
            << value.toStdString() << " is cut";
    }
}

TEST_F(SetupFrmFixture, ValuesGoInAndComeBackUnchanged) {
    // Each field differs from its default, so one that SetValues or Values forgot would show up in
    // the comparison. The leading zero of "0120" proves that the interval travels as text and not
    // as a number.
    SetupValues values;
    values.StartupCheck = false;
    values.allurlcheck = false;
    values.IntervalText = QStringLiteral("0120");
    values.FlashCheck = false;
    values.PlayCheck = true;
    values.SoundFile = QStringLiteral("/somewhere/ring ring.wav");
    values.NotifyCheck = false;
    dialog->SetValues(values);
    EXPECT_EQ(dialog->Values(), values);
}

TEST_F(SetupFrmFixture, TimerFlashFiresOnceAboutTwoSecondsAfterCreation) {
    EXPECT_TRUE(Child<QTimer>(*dialog, "TimerFlash")->isActive());
    // Faked by hand, so the dialog knows nothing of it. The start-up firing must recognise that no
    // blink test is running and leave the tray alone.
    tray.blinking = true; // a change detected right after start
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !Child<QTimer>(*dialog, "TimerFlash")->isActive(); }, WaitMs));
    EXPECT_TRUE(tray.blinking) << "the first firing ends only a test's blinking";
    EXPECT_EQ(tray.stops, 0);
    EXPECT_TRUE(Child<QPushButton>(*dialog, "TestTrayBtn")->isEnabled());
    EXPECT_EQ(Child<QPushButton>(*dialog, "TestTrayBtn")->text(), QStringLiteral("test"));
    // Longer than the 2000 ms interval, so a timer that repeated would have fired again by the end
    // of it.
    QTest::qWait(2500);
    EXPECT_EQ(tray.stops, 0) << "it fires once";
}

TEST_F(SetupFrmFixture, TestBlinksForTwoSecondsWithTheButtonReadingStop) {
    PassStartUpTimer();
    int samples = 0;
    // Takes the place of the real notification, so the test counts requests and shows nothing on
    // the desktop.
    dialog->ShowSampleNotification = [&] { ++samples; };
    dialog->show();
    Child<QPushButton>(*dialog, "TestTrayBtn")->click();
    EXPECT_EQ(samples, 1) << "the test shows a sample desktop notification too";
    EXPECT_TRUE(tray.blinking);
    EXPECT_FALSE(Child<QPushButton>(*dialog, "TestTrayBtn")->isEnabled());
    EXPECT_EQ(Child<QPushButton>(*dialog, "TestTrayBtn")->text(), QStringLiteral("stop"));
    EXPECT_TRUE(Child<QTimer>(*dialog, "TimerFlash")->isActive());

    // The flag drops when the timer's handler calls StopBlinking. That handler runs to its end
    // before the wait looks again, so the button and the timer can be checked straight after.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tray.blinking; }, WaitMs));
    EXPECT_EQ(Child<QPushButton>(*dialog, "TestTrayBtn")->text(), QStringLiteral("test"));
    EXPECT_TRUE(Child<QPushButton>(*dialog, "TestTrayBtn")->isEnabled());
    EXPECT_FALSE(Child<QTimer>(*dialog, "TimerFlash")->isActive());
    EXPECT_EQ(tray.starts, 1);
}

// With the tray already blinking, the click must return before touching the button, the timer or
// the tray. Otherwise the timer would later end a real alert as if it were the test's own.
TEST_F(SetupFrmFixture, TestWhileBlinkingDoesNothing) {
    PassStartUpTimer();
    tray.blinking = true;
    // Called directly, so the handler's own check is tested whatever state the button is in.
    dialog->TestTrayBtnClick();
    EXPECT_TRUE(Child<QPushButton>(*dialog, "TestTrayBtn")->isEnabled());
    EXPECT_EQ(Child<QPushButton>(*dialog, "TestTrayBtn")->text(), QStringLiteral("test"));
    EXPECT_FALSE(Child<QTimer>(*dialog, "TimerFlash")->isActive());
    EXPECT_EQ(tray.starts, 0);
    // Outlasts a full timer interval, to show that nothing was scheduled that would stop the alert
    // later.
    QTest::qWait(2500);
    EXPECT_TRUE(tray.blinking);
}

TEST_F(SetupFrmFixture, EveryWayOfClosingStopsTheBlinkingAndResetsTheTestText) {
    PassStartUpTimer();
    // The three routes share one set of checks, since a user may leave by any of them while the
    // tray blinks.
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"OK", [&] { Child<QPushButton>(*dialog, "FlatButton1")->click(); }},
        {"Cancel", [&] { Child<QPushButton>(*dialog, "FlatButton3")->click(); }},
        {"close", [&] { dialog->close(); }},
    };
    for (const auto& [name, closeIt] : ways) {
        SCOPED_TRACE(name);
        // During a test.
        dialog->show();
        dialog->TestTrayBtnClick();
        ASSERT_EQ(Child<QPushButton>(*dialog, "TestTrayBtn")->text(), QStringLiteral("stop"));
        closeIt();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_FALSE(tray.blinking);
        EXPECT_EQ(Child<QPushButton>(*dialog, "TestTrayBtn")->text(), QStringLiteral("test"));
        // Closing stops the blinking and resets the text but lets TimerFlash run on. The button
        // stays disabled until that firing, so a reopened dialog cannot start a second test on top
        // of the first one's timer.
        EXPECT_FALSE(Child<QPushButton>(*dialog, "TestTrayBtn")->isEnabled())
            << "enabled again only by TimerFlash";
        // The timer of the closed test is still pending here. When it fires it must enable the
        // button without calling StopBlinking, because the blinking now belongs to an alert.
        tray.blinking = true; // a change detected after the close
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Child<QPushButton>(*dialog, "TestTrayBtn")->isEnabled(); }, WaitMs));
        EXPECT_FALSE(Child<QTimer>(*dialog, "TimerFlash")->isActive());
        EXPECT_TRUE(tray.blinking) << "the test's timer leaves a later alert alone";

        // While a detected change blinks.
        dialog->show();
        // No blink test runs in this half, yet closing still ends the blinking: leaving the dialog
        // silences an alert as well as a test.
        tray.blinking = true;
        closeIt();
        EXPECT_FALSE(tray.blinking);
    }
}

TEST_F(SetupFrmFixture, EscapeCancelsAndReturnAcceptsWithANaturalTabOrder) {
    PassStartUpTimer();
    int accepted = 0;
    dialog->OnAccepted = [&] { ++accepted; };
    auto* combo = Child<QComboBox>(*dialog, "FlatComboBox1");

    // Esc cancels, from the dialog and from inside the combo box's edit.
    for (QWidget* target : {static_cast<QWidget*>(dialog.get()), static_cast<QWidget*>(combo)}) {
        dialog->show();
        target->setFocus();
        // For the combo box the key goes to its inner edit, which checks that neither of the two
        // swallows Esc before it reaches the dialog.
        QTest::keyClick(target == combo ? combo->lineEdit() : target, Qt::Key_Escape);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
    }
    EXPECT_EQ(accepted, 0);

    // Return in the interval accepts as the tick does.
    dialog->show();
    combo->setFocus();
    combo->setEditText(QStringLiteral("45"));
    // Return typed into the edit has to reach the dialog and accept it, although no button is a
    // default button.
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);

    // Return on the focused cross cancels; on "test" it tests and stays.
    dialog->show();
    Child<QPushButton>(*dialog, "FlatButton3")->setFocus();
    // Return acts on the focused button here, so it cancels: the accept count stays at 1 from the
    // step before.
    QTest::keyClick(Child<QPushButton>(*dialog, "FlatButton3"), Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(accepted, 1);
    dialog->show();
    Child<QPushButton>(*dialog, "TestTrayBtn")->setFocus();
    QTest::keyClick(Child<QPushButton>(*dialog, "TestTrayBtn"), Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(tray.blinking);

    // Tab runs top to bottom and left to right, Cancel before OK as they stand.
    QWidget* first = Child<QCheckBox>(*dialog, "StartupCheck");
    QStringList order;
    QWidget* w = first;
    // The focus chain is a ring, so the walk ends when it comes back to StartupCheck. The limit of
    // 20 names lies above the 12 expected and stops a walk that keeps collecting names without
    // getting back.
    do {
        // The chain also holds labels, group boxes and hidden helpers; those that Tab would skip
        // are left out.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(dialog.get())) {
            // The combo box's own edit stands for the combo box.
            const QString name =
                w->objectName().isEmpty() ? w->parentWidget()->objectName() : w->objectName();
            // The combo box and its unnamed edit follow each other and both yield FlatComboBox1,
            // so a repeat of the last name is dropped.
            if (order.isEmpty() || order.back() != name)
                order << name;
        }
        w = w->nextInFocusChain();
    } while (w != first && order.size() < 20);
    EXPECT_EQ(order, (QStringList{"StartupCheck", "allurlcheck", "FlatComboBox1", "FlashCheck",
                                  "TestTrayBtn", "PlayCheck", "ListenBtn", "SoundFile",
                                  "FlatButton2", "NotifyCheck", "FlatButton3", "FlatButton1"}));
    dialog->hide();
}

TEST_F(SetupFrmFixture, OkRunsTheAcceptHookAndCancelDoesNot) {
    PassStartUpTimer();
    int accepted = 0;
    // The hook runs while the dialog is still closing. Code in it may read result(), so the result
    // has to be set before the hook is called.
    dialog->OnAccepted = [&] {
        ++accepted;
        EXPECT_EQ(dialog->result(), QDialog::Accepted) << "the result is set first";
    };
    dialog->show();
    Child<QComboBox>(*dialog, "FlatComboBox1")->setEditText(QStringLiteral("45"));
    Child<QPushButton>(*dialog, "FlatButton3")->click();
    EXPECT_EQ(accepted, 0);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    dialog->show();
    // Cancel rolls nothing back inside the dialog. A caller that wants the old values shown at the
    // next opening has to set them again.
    EXPECT_EQ(dialog->Values().IntervalText, QStringLiteral("45")) << "Cancel keeps the edits";
    Child<QPushButton>(*dialog, "FlatButton1")->click();
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
}

// Answers the file dialog that the "..." button opens.
struct FileDialogAnswer {
    QString folderSeen;
    QStringList labelsSeen;
    QStringList filtersSeen;
    // Stays -1 when the dialog has no type box to read, which no real index can be mistaken for.
    int typeSeen = -1;
    QStringList midiPatterns; // what the second entry lets the dialog show
    // False means that no file dialog came up within the wait. Tests check it first, as the other
    // fields then hold just their defaults.
    bool seen = false;
    // Cleared when the dialog is still open after being told to accept. It says nothing after a
    // cancel, where it simply keeps its default.
    bool accepted = true;
};

// Call this before the click that opens the dialog: the click does not return until the dialog
// closes, so the answer has to be queued already and runs inside the dialog's own event loop. The
// answer is held by reference and must live until then; the path is copied.
void AnswerFileDialog(FileDialogAnswer& answer, const QString& choose) {
    QTimer::singleShot(0, [&answer, choose] {
        QFileDialog* fileDialog = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                fileDialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                return fileDialog && fileDialog->isVisible();
            },
            60000);
        // Nothing to answer, so seen stays false and the test reports it.
        if (!fileDialog)
            return;
        answer.seen = true;
        answer.folderSeen = fileDialog->directory().absolutePath();
        answer.filtersSeen = fileDialog->nameFilters();
        if (auto* types = fileDialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
            answer.typeSeen = types->currentIndex();
            for (int i = 0; i < types->count(); ++i)
                answer.labelsSeen << types->itemText(i);
        }
        if (auto* model = fileDialog->findChild<QFileSystemModel*>()) {
            // Selecting the second entry makes the file model take over its patterns, which shows
            // what the dialog would really list and not just what the label says. The first entry
            // is selected again afterwards, so the dialog goes on as it was opened.
            fileDialog->selectNameFilter(answer.filtersSeen.value(1));
            answer.midiPatterns = model->nameFilters();
            fileDialog->selectNameFilter(answer.filtersSeen.value(0));
        }
        const QString shots = qEnvironmentVariable("POSTWARDEN_SHOTS");
        if (!shots.isEmpty()) {
            QTest::qWait(300);
            QGuiApplication::primaryScreen()->grabWindow(0).save(
                QDir(shots).filePath(QStringLiteral("file-dialog.png")));
        }
        // An empty path stands for the user pressing Cancel.
        if (choose.isEmpty()) {
            fileDialog->reject();
            return;
        }
        // As a user would: type the full path into the name box.
        if (auto* name = fileDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(choose);
        else
            fileDialog->selectFile(choose);
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        // On the same thread this is a direct call, and the visibility can be checked right after
        // it.
        QMetaObject::invokeMethod(fileDialog, "accept");
        if (fileDialog->isVisible()) {
            // Refused (a message about the file): never leave the test hanging.
            answer.accepted = false;
            if (QWidget* message = QApplication::activeModalWidget(); message != fileDialog)
                message->close();
            fileDialog->reject();
        }
    });
}

TEST_F(SetupFrmFixture, FileDialogStartsInTheProgramFolderThenInTheLastChosenOne) {
    PassStartUpTimer();
    TempDir first;
    TempDir second;
    const QString a = QString::fromStdString((first / "a.wav").string());
    const QString b = QString::fromStdString((second / "b.wav").string());
    // The files have to exist for the dialog to accept their paths. Their content does not matter,
    // as nothing here plays them.
    WriteFileBytes(first / "a.wav", "RIFF");
    WriteFileBytes(second / "b.wav", "RIFF");
    dialog->show();

    FileDialogAnswer answer;
    AnswerFileDialog(answer, a);
    dialog->FlatButton2Click();
    ASSERT_TRUE(answer.seen);
    EXPECT_TRUE(answer.accepted);
    // Nothing has been chosen yet, so the dialog opens in the folder of the running program, which
    // here is the test binary's.
    EXPECT_EQ(answer.folderSeen, QDir(QCoreApplication::applicationDirPath()).absolutePath());
    EXPECT_EQ(answer.labelsSeen, TSetupFrm::SoundFileFilters());
    EXPECT_EQ(answer.typeSeen, 0) << "the first type is selected";
    EXPECT_EQ(answer.midiPatterns, QStringList({"*.mid", "*.rmi"}));
    // An ASSERT, because the lines below index four entries and would read past the end of a
    // shorter list.
    ASSERT_EQ(answer.filtersSeen.size(), 4);
    // The files each entry shows.
    EXPECT_TRUE(answer.filtersSeen[0].endsWith(QStringLiteral("(*.wav)")));
    EXPECT_TRUE(answer.filtersSeen[1].endsWith(QStringLiteral("(*.mid *.rmi)")));
    EXPECT_TRUE(answer.filtersSeen[2].endsWith(QStringLiteral("(*.avi)")));
    EXPECT_TRUE(answer.filtersSeen[3].endsWith(QStringLiteral("(*)")));
    EXPECT_EQ(Child<QLineEdit>(*dialog, "SoundFile")->text(), a);

    // Cancelled: the box stays; the folder stays the chosen file's.
    answer = {};
    AnswerFileDialog(answer, QString());
    dialog->FlatButton2Click();
    ASSERT_TRUE(answer.seen);
    // The folder comes from the file accepted in the first round.
    EXPECT_EQ(answer.folderSeen, QString::fromStdString(first.Path().string()));
    EXPECT_EQ(Child<QLineEdit>(*dialog, "SoundFile")->text(), a);

    answer = {};
    AnswerFileDialog(answer, b);
    dialog->FlatButton2Click();
    EXPECT_EQ(Child<QLineEdit>(*dialog, "SoundFile")->text(), b);
    answer = {};
    AnswerFileDialog(answer, QString());
    dialog->FlatButton2Click();
    // The remembered folder follows the latest accepted file: after b it is the second one, and
    // the first is forgotten.
    EXPECT_EQ(answer.folderSeen, QString::fromStdString(second.Path().string()));
    dialog->hide();
}

} // namespace
