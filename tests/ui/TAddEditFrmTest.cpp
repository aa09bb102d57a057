// The topic dialog's own checks.
#include "support/gui/MainFrmTestSupport.h"

#include "ui/FlatTitlebar.h"
#include "ui/FormPlacement.h"
#include "ui/TAddEditFrm.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <gtest/gtest.h>

using namespace MainFrmTest;

namespace {

class TAddEditFrmTest : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, so a watch whose dialog did not come up is not carried into
    // the next test.
    void TearDown() override { CancelModalWatches(); }

    void SetUp() override {
        // The options panel closed, as a new user finds it.
        QSettings(QSettings::UserScope, FormPlacement::StoreName())
            .remove(QStringLiteral("TAddEditFrm"));
        // Built only after the stored settings are removed, so what an earlier run stored cannot
        // shape it.
        dialog = std::make_unique<TAddEditFrm>();
    }

    // Fills the fields and presses the tick; the answer is whether the
    // dialog accepted. A refusal's message box is noted in `messages` and
    // closed.
    bool Accept(const QString& name, const QString& description, const QString& url) {
        // The refusal's message box runs its own event loop inside FlatButton2Click, so code after
        // that call could not close it. This timer fires within that loop, looks for the box every
        // 10 ms and presses Ok. It stops when it goes out of scope on return.
        QTimer answer;
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, [this] {
            // The cast gives null while no modal window is up or when it is of another kind. That
            // round then does nothing and the next one looks again.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                messages << box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        answer.start();
        Child<QLineEdit>(*dialog, "NameEdit")->setText(name);
        Child<QLineEdit>(*dialog, "DescEdit")->setText(description);
        Child<QLineEdit>(*dialog, "UrlEdit")->setText(url);
        // The same dialog serves many calls, so an Accepted left by the last one has to go first.
        // Otherwise a refusal, which leaves the result alone, would read as accepted.
        dialog->setResult(QDialog::Rejected);
        dialog->FlatButton2Click();
        return dialog->result() == QDialog::Accepted;
    }

    std::unique_ptr<TAddEditFrm> dialog;
    QStringList messages;
};

TEST_F(TAddEditFrmTest, NameAndUrlNeedFourCharacters) {
    const struct {
        const char* name;
        const char* url;
        bool accepted;
    } cases[] = {
        {"abc", "http://x", false},                         // three characters
        {"abcd", "http://x", true},                         // four
        {"    ", "http://x", true},                         // four blanks count, nothing is trimmed
        {"", "http://x", false},    {"name", "x.y", false}, // a URL of three characters
        {"name", "a.bc", true},     // any four will do: the form is not examined
        {"äöü", "http://x", false}, // characters, not bytes
        {"äöüß", "http://x", true},
    };
    for (const auto& c : cases) {
        // The list belongs to the fixture and grows with each refusal, so it is emptied before
        // every case.
        messages.clear();
        // The texts are decoded from UTF-8 first: "äöü" is six bytes but three characters and is
        // refused, "äöüß" is eight bytes but four characters and passes.
        const bool accepted =
            Accept(QString::fromUtf8(c.name), QStringLiteral("d"), QString::fromUtf8(c.url));
        EXPECT_EQ(accepted, c.accepted) << c.name << " / " << c.url;
        if (c.accepted) {
            EXPECT_TRUE(messages.isEmpty());
        } else {
            // Compares the whole list, so a second box for the same refusal would fail here as
            // well.
            EXPECT_EQ(messages, QStringList{QStringLiteral("too few character !")});
            // The dialog keeps what was typed.
            EXPECT_EQ(Child<QLineEdit>(*dialog, "NameEdit")->text(), QString::fromUtf8(c.name));
            EXPECT_EQ(Child<QLineEdit>(*dialog, "UrlEdit")->text(), QString::fromUtf8(c.url));
        }
    }
}

TEST_F(TAddEditFrmTest, OverlongUrlOrControlCharactersAreRefusedNotCut) {
    const QString longest =
        QStringLiteral("http://x/") + QString(TAddEditFrm::MaxUrlLength - 9, 'a');
    const struct {
        const char* what;
        QString url;
        bool accepted;
        const char* said; // part of the message, when refused
    } cases[] = {
        {"as long as allowed", longest, true, ""},
        {"one character more", longest + QStringLiteral("b"), false, "too long"},
        {"a megabyte", QString(1 << 20, 'u'), false, "too long"},
        {"line feed", QStringLiteral("http://x/\nGET /"), false, "control character"},
        {"carriage return", QStringLiteral("http://x/\r"), false, "control character"},
        {"tab", QStringLiteral("http://x/\ty"), false, "control character"},
        {"NUL", QStringLiteral("http://x/") + QChar(0) + QStringLiteral("y"), false,
         "control character"},
        {"DEL", QStringLiteral("http://x/\x7f"), false, "control character"},
        {"C1 next line", QStringLiteral("http://x/") + QChar(0x85), false, "control character"},
        {"letters of any script", QStringLiteral("http://bücher.example/ß"), true, ""},
    };
    // The megabyte case is 1 << 20, or 1048576 characters, far above the 32767 a QLineEdit takes
    // by default. The last check of the loop therefore also needs UrlEdit to have a higher limit,
    // as setText would cut the text otherwise.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        EXPECT_EQ(Accept(QStringLiteral("name"), QStringLiteral("d"), c.url), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(messages.isEmpty());
        } else {
            // Must be an ASSERT: front() below may not be called on an empty list.
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages.front().contains(QString::fromLatin1(c.said)))
                << messages.front().toStdString();
        }
        // Whatever it is, the edit holds it whole: nothing is cut.
        EXPECT_EQ(Child<QLineEdit>(*dialog, "UrlEdit")->text(), c.url);
    }
}

// Only a truly empty description is replaced: a single blank counts as text and stays. The last
// step uses a name of three characters, so the entry is refused before the URL is copied over.
TEST_F(TAddEditFrmTest, EmptyDescriptionBecomesTheUrl) {
    ASSERT_TRUE(Accept(QStringLiteral("name"), QString(), QStringLiteral("http://127.0.0.1/")));
    EXPECT_EQ(Child<QLineEdit>(*dialog, "DescEdit")->text(), QStringLiteral("http://127.0.0.1/"));
    ASSERT_TRUE(
        Accept(QStringLiteral("name"), QStringLiteral(" "), QStringLiteral("http://127.0.0.1/")));
    EXPECT_EQ(Child<QLineEdit>(*dialog, "DescEdit")->text(), QStringLiteral(" "));
    // A refused entry does not fill the description.
    ASSERT_FALSE(Accept(QStringLiteral("abc"), QString(), QStringLiteral("http://127.0.0.1/")));
    EXPECT_EQ(Child<QLineEdit>(*dialog, "DescEdit")->text(), QString());
}

TEST_F(TAddEditFrmTest, TheMessageIsAPlainBoxAndTheDialogStaysOpen) {
    TAddEditFrm real; // with its own message box
    QString text;
    QMessageBox::StandardButtons buttons;
    bool dialogStillOpen = false;
    // exec() and the message box each block their caller, so every step is laid down before the
    // call that needs it: this watch before exec(), the one for the box before the tick is
    // pressed, and the last one from within the box's own handler.
    WhenModal<TAddEditFrm>([&](TAddEditFrm* d) {
        Child<QLineEdit>(*d, "NameEdit")->setText(QStringLiteral("abc"));
        Child<QLineEdit>(*d, "UrlEdit")->setText(QStringLiteral("http://127.0.0.1/"));
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            text = box->text();
            buttons = box->standardButtons();
            box->button(QMessageBox::Ok)->click();
            // Back in the dialog: it is still there; now give up.
            WhenModal<TAddEditFrm>([&](TAddEditFrm* again) {
                // Starts as false and is set only here, so the final check also fails if control
                // does not come back to the dialog.
                dialogStillOpen = again->isVisible();
                Child<QPushButton>(*again, "FlatButton1")->click();
            });
        });
        Child<QPushButton>(*d, "FlatButton2")->click();
    });
    EXPECT_EQ(real.exec(), QDialog::Rejected);
    EXPECT_EQ(text, QStringLiteral("too few character !"));
    EXPECT_EQ(buttons, QMessageBox::Ok);
    EXPECT_TRUE(dialogStillOpen);
}

TEST_F(TAddEditFrmTest, LayoutAsDesigned) {
    EXPECT_EQ(Child<FlatTitlebar>(*dialog, "FlatTitlebar1")->Caption(),
              QStringLiteral("Postwarden -  Edit topic information"));
    EXPECT_EQ(dialog->size(), QSize(400, 147));
    // The position holds for a dialog with nothing stored, which SetUp sees to.
    EXPECT_EQ(dialog->pos(), QPoint(307, 349));
    EXPECT_EQ(Child<QLineEdit>(*dialog, "NameEdit")->geometry(), QRect(120, 16, 129, 22));
    EXPECT_EQ(Child<QLineEdit>(*dialog, "DescEdit")->geometry(), QRect(120, 42, 193, 20));
    EXPECT_EQ(Child<QLineEdit>(*dialog, "UrlEdit")->geometry(), QRect(120, 69, 257, 20));
    EXPECT_EQ(Child<QPushButton>(*dialog, "FlatButton1")->geometry(), QRect(88, 8, 80, 22));
    EXPECT_EQ(Child<QPushButton>(*dialog, "FlatButton2")->geometry(), QRect(200, 8, 80, 21));
    EXPECT_TRUE(Child<QPushButton>(*dialog, "FlatButton1")->text().isEmpty());
    EXPECT_FALSE(Child<QPushButton>(*dialog, "FlatButton2")->icon().isNull());
    EXPECT_EQ(Child<QLabel>(*dialog, "Label1")->text(), QStringLiteral("Topic Name"));
    EXPECT_TRUE(Child<QLabel>(*dialog, "Label1")->font().bold());
    EXPECT_FALSE(Child<QLabel>(*dialog, "Label2")->font().bold());
    EXPECT_EQ(Child<QLineEdit>(*dialog, "NameEdit")->maxLength(), 32767); // no limit of our own
    EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    // Tab goes name, description, URL.
    auto nextTab = [](QWidget* w) {
        // The focus chain is a ring that also holds widgets Tab passes over, such as labels, so
        // these are skipped. Starting from a widget that takes Tab, the loop ends there at the
        // latest.
        do
            w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus));
        return w;
    };
    EXPECT_EQ(nextTab(Child<QLineEdit>(*dialog, "NameEdit")),
              Child<QLineEdit>(*dialog, "DescEdit"));
    EXPECT_EQ(nextTab(Child<QLineEdit>(*dialog, "DescEdit")), Child<QLineEdit>(*dialog, "UrlEdit"));
}

} // namespace

namespace {

// Return accepts through the same check as the tick (a short name is
// refused and the dialog stays), except on the focused cross, which cancels;
// Tab runs name, description, URL, the options' toggle, cross, tick.
TEST_F(TAddEditFrmTest, ReturnAcceptsEscCancelsAndTabRunsInReadingOrder) {
    // Like the timer in Accept, but the box is closed by the Return key instead of a click on its
    // button, so the whole way through a refusal works from the keyboard.
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [this] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            messages << box->text();
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    answer.start();
    auto* name = Child<QLineEdit>(*dialog, "NameEdit");
    auto* url = Child<QLineEdit>(*dialog, "UrlEdit");

    dialog->show();
    // Key handling and focusWidget() depend on the window being active, so no key is sent before
    // that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    QTest::keyClicks(name, QStringLiteral("abc"));
    url->setText(QStringLiteral("http://127.0.0.1/"));
    // Returns only once the timer has closed the message box, so the dialog's state can be read on
    // the next line.
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(messages, QStringList{QStringLiteral("too few character !")});

    // The refused "abc" is still in the field, so one more letter makes "abcd", the shortest name
    // accepted.
    QTest::keyClicks(name, QStringLiteral("d"));
    // Key_Enter is the keypad's key, Key_Return the main one. It is sent to the URL field, so
    // accepting is not tied to the name field.
    QTest::keyClick(url, Qt::Key_Enter);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(Child<QLineEdit>(*dialog, "DescEdit")->text(), QStringLiteral("http://127.0.0.1/"));

    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    QStringList order;
    // Notes the focused widget before each Tab, so the first entry is where the focus stands when
    // the dialog opens. Six widgets take part, and the seventh entry shows the ring closing at
    // NameEdit.
    for (int i = 0; i < 7; ++i) {
        order << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(order, (QStringList{"NameEdit", "DescEdit", "UrlEdit", "MoreButton", "FlatButton1",
                                  "FlatButton2", "NameEdit"}));
    // The loop has left the focus on DescEdit, so the cross is given it by hand. In a line edit
    // the same key would accept.
    Child<QPushButton>(*dialog, "FlatButton1")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);

    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

} // namespace
