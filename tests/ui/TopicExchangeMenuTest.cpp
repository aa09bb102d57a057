// "Export topics…" and "Import topics…" in the main menu: the file dialogs,
// the confirmation of what an import adds, and the boxes of a bad file.
#include "engine/Monitor.h"
#include "support/TempDir.h"
#include "support/gui/MainFrmTestSupport.h"
#include "topics/TopicExchange.h"

#include "ui/TMainFrm.h"
#include "ui/TopicButton.h"
#include "ui/TopicList.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

using namespace MainFrmTest;

namespace {

// Drives topic import and export through the main window's menu actions, plus one import by
// dropped links, and checks the message boxes, the button list and the engine's topic table. A
// test first queues handlers for the file dialog and the message box, then triggers the action,
// which returns only after both have been answered. The drop test is the exception: its box opens
// later, from the event loop, so it is answered after the drop. Files are kept in the fixture's
// temporary directory, and the export is checked by reading it back with TopicExchange::Read.
class TopicExchangeMenuTest : public ::testing::Test {
protected:
    // A handler whose dialog never came still refers to locals of the finished test, such as its
    // Box, so it must not be left waiting.
    void TearDown() override { CancelModalWatches(); }

    void SetUp() override {
        frm = MakeMainFrm();
        frm->show();
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs against a
        // window that is still starting.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return frm->isVisible() && frm.Run().StartupDone(); }, WaitMs));
    }

    // Picks `file` in the next file dialog as a person does: types it and
    // clicks the dialog's button.
    static void ChooseFile(const std::filesystem::path& file, QString* dialogName = nullptr) {
        // This only queues the handler. `file` is captured by value because the handler runs after
        // ChooseFile has returned; `dialogName` must point to a string that is still alive then.
        WhenModal<QFileDialog>([file, dialogName](QFileDialog* dialog) {
            if (dialogName)
                *dialogName = dialog->objectName();
            // Typed into the name field: selectFile on the folder the dialog
            // shows already waits for the folder's listing.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            // fileNameEdit is a child of Qt's own widget dialog; a native platform dialog has no
            // such child.
            ASSERT_NE(name, nullptr);
            name->setText(QString::fromStdString(file.string()));
            // QFileDialog declares accept() protected, so the call goes through QDialog, where it
            // is public. It is virtual, so the file dialog's own version still runs.
            static_cast<QDialog*>(dialog)->accept(); // what its button does
        });
    }

    // What a message box showed, copied while it was open so that tests can check it after it has
    // closed. An empty Name means that no box has been answered yet.
    struct Box {
        QString Name;
        QString Text;
        Qt::TextFormat Format = Qt::AutoText;
        QMessageBox::Icon Icon = QMessageBox::NoIcon;
    };

    // Answers the next message box with `button`, keeping what it showed.
    static void Answer(Box& seen, QMessageBox::StandardButton button, const QString& shot = {}) {
        // `seen` is held by reference and filled only when the box opens, so the caller's Box must
        // live until then.
        WhenModal<QMessageBox>([&seen, button, shot](QMessageBox* box) {
            seen = {box->objectName(), box->text(), box->textFormat(), box->icon()};
            if (!shot.isEmpty()) {
                QTest::qWait(200);
                Screenshot(shot);
            }
            // The box must offer `button`: QMessageBox::button() returns null for a standard
            // button it does not have. The click comes last because it closes the box.
            box->button(button)->click();
        });
    }

    // Trims the blanks that the list fills captions with, so the result compares directly with
    // topic names.
    QStringList Captions() const {
        QStringList captions;
        for (TopicButton* b : frm.ScrollBox1()->Buttons())
            captions << Trimmed(b->text());
        return captions;
    }

    // googletest constructs a new fixture for each test, so the sizes and indexes checked count
    // only that test's topics.
    MainFrmUnderTest frm;
    TempDir dir;
};

// The items' texts and order are MainWindowTest's; here, how they look.
TEST_F(TopicExchangeMenuTest, MenuShowsExportAndImportBelowConfig) {
    auto* menu = frm.Find<QMenu>(QStringLiteral("MainMenu"));
    ASSERT_NE(menu, nullptr);
    frm->FlatSpeedButton1Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, WaitMs));
    QTest::qWait(300);
    Screenshot(QStringLiteral("main-menu-exchange"));
    menu->hide();
}

// The file lists a/t/1 twice, b once and c/t/3 once. As b is watched already, that makes two
// topics to add, one already watched and one repeat, which are the figures the box must give.
TEST_F(TopicExchangeMenuTest, ImportThroughTheMenuAddsNewTopicsOnceAfterOk) {
    frm.Engine().AddTopic("Watched already", "d", "https://b.example.org/");
    const auto file = dir / "threads.txt";
    WriteFileBytes(file, "# my threads\nhttps://a.example.org/t/1\nhttps://b.example.org/\n"
                         "https://c.example.org/t/3\nhttps://a.example.org/t/1\n");

    // Cancel adds nothing.
    Box seen;
    ChooseFile(file);
    Answer(seen, QMessageBox::Cancel);
    frm.Action(QStringLiteral("ImportTopics1"))->trigger();
    EXPECT_EQ(seen.Name, QStringLiteral("ImportConfirmBox"));
    EXPECT_EQ(frm.Engine().Topics().size(), 1u);

    QString dialogName;
    ChooseFile(file, &dialogName);
    Answer(seen, QMessageBox::Ok, QStringLiteral("import-confirm"));
    frm.Action(QStringLiteral("ImportTopics1"))->trigger();
    EXPECT_EQ(dialogName, QStringLiteral("ImportFileDialog"));
    // The box quotes a path and addresses from outside; as plain text they cannot be taken for
    // markup.
    EXPECT_EQ(seen.Format, Qt::PlainText);
    EXPECT_EQ(seen.Icon, QMessageBox::Question);
    EXPECT_TRUE(seen.Text.startsWith(QStringLiteral("Add 2 topics from ") +
                                     QString::fromStdString(file.string()) + "?"))
        << seen.Text.toStdString();
    EXPECT_TRUE(
        seen.Text.contains(QStringLiteral("a.example.org 1\n      https://a.example.org/t/1")))
        << seen.Text.toStdString();
    EXPECT_TRUE(seen.Text.contains(
        QStringLiteral("Already watched, so not added again (1):\n  https://b.example.org/")))
        << seen.Text.toStdString();
    EXPECT_TRUE(seen.Text.contains(
        QStringLiteral("In the file more than once, added once (1):\n  https://a.example.org/t/1")))
        << seen.Text.toStdString();
    EXPECT_EQ(Captions(), (QStringList{"Watched already", "a.example.org 1", "c.example.org 3"}));
    EXPECT_EQ(frm.Engine().Topics()[1].Description, "https://a.example.org/t/1");

    // The same file again brings nothing new, and says so.
    ChooseFile(file);
    Answer(seen, QMessageBox::Ok);
    frm.Action(QStringLiteral("ImportTopics1"))->trigger();
    // With nothing to add there is nothing to confirm, so the icon is no longer Question.
    EXPECT_EQ(seen.Icon, QMessageBox::Information);
    EXPECT_TRUE(seen.Text.contains(QStringLiteral("holds no topic that is not watched already")))
        << seen.Text.toStdString();
    EXPECT_EQ(frm.Engine().Topics().size(), 3u);
}

// The links run from t/0 to t/999 and t/0 is watched already, so 999 are offered and the table
// ends with 1000.
TEST_F(TopicExchangeMenuTest, ManyDroppedLinksAreOneImportNotADialogEach) {
    frm.Engine().AddTopic("Watched already", "d", "https://forum.example.org/t/0");
    QList<QUrl> urls;
    for (int i = 0; i < 1000; ++i)
        urls << QUrl(QStringLiteral("https://forum.example.org/t/%1").arg(i));
    QMimeData data;
    data.setUrls(urls);
    QSignalSpy dialogs(frm.get(), &TMainFrm::LinksDropped);
    const QPoint inside(frm->width() / 2, frm->height() / 2);
    // A real drag enters before it drops, so both events are sent. Neither owns the mime data;
    // `data` has to outlive them.
    QDragEnterEvent enter(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frm.get(), &enter);
    QDropEvent drop(QPointF(inside), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frm.get(), &drop);
    ASSERT_TRUE(drop.isAccepted());

    // The box comes after the drop has ended.
    Box seen;
    Answer(seen, QMessageBox::Ok);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.Name.isEmpty(); }, WaitMs));
    EXPECT_EQ(seen.Name, QStringLiteral("ImportConfirmBox"));
    EXPECT_EQ(seen.Format, Qt::PlainText);
    EXPECT_TRUE(seen.Text.startsWith(QStringLiteral("Add 999 topics from the dropped links?")))
        << seen.Text.toStdString();
    EXPECT_TRUE(seen.Text.contains(QStringLiteral("https://forum.example.org/t/0")));
    // The topics may be added only after the box has been answered, so their number is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frm.Engine().Topics().size() == 1000; }, WaitMs));
    EXPECT_EQ(frm.ScrollBox1()->Buttons().size(), 1000);
    // The watched topic t/0 holds index 0 and the new ones follow in the order dropped, so index
    // and link number agree.
    EXPECT_EQ(Captions().at(999), QStringLiteral("forum.example.org 999"));
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(TopicExchangeMenuTest, ABadFileIsToldAndAddsNothing) {
    const auto file = dir / "mixed.txt";
    WriteFileBytes(file, "https://a.example.org/\n<b>javascript:alert(1)</b>\n");
    Box seen;
    ChooseFile(file);
    Answer(seen, QMessageBox::Ok, QStringLiteral("import-error"));
    frm.Action(QStringLiteral("ImportTopics1"))->trigger();
    EXPECT_EQ(seen.Name, QStringLiteral("ImportErrorBox"));
    EXPECT_EQ(seen.Format, Qt::PlainText);
    EXPECT_TRUE(
        seen.Text.contains(QStringLiteral("mixed.txt: line 2: \"<b>javascript:alert(1)</b>\" "
                                          "is not an http or https address")))
        << seen.Text.toStdString();
    EXPECT_TRUE(frm.Engine().Topics().empty());
    EXPECT_TRUE(frm.ScrollBox1()->Buttons().isEmpty());
}

TEST_F(TopicExchangeMenuTest, ExportThroughTheMenuWritesWhatAnImportReadsBack) {
    frm.Engine().AddTopic("First topic", "one", "https://a.example.org/",
                          {.IgnoreNumbers = true, .IntervalMinutes = 15});
    frm.Engine().AddTopic("Second topic", "two", "https://b.example.org/");
    const auto file = dir / "export.txt";
    QString dialogName;
    ChooseFile(file, &dialogName);
    // No message box is answered here, as a successful export needs only the file dialog.
    frm.Action(QStringLiteral("ExportTopics1"))->trigger();
    EXPECT_EQ(dialogName, QStringLiteral("ExportFileDialog"));

    const TopicExchange::Import back = TopicExchange::Read(file);
    ASSERT_EQ(back.Error, "");
    ASSERT_EQ(back.Topics.size(), 2u);
    EXPECT_EQ(back.Topics[0].Name, "First topic");
    EXPECT_EQ(back.Topics[0].Options, (TopicOptions{.IgnoreNumbers = true, .IntervalMinutes = 15}));
    EXPECT_EQ(back.Topics[1].Url, "https://b.example.org/");
}

} // namespace
