// Text from topics, pages, servers, file names and the command line is shown
// as it is: never read as markup (no link to follow, no picture loaded from
// a file), and never more of it than a window can show.
#include "engine/Monitor.h"
#include "support/TempDir.h"
#include "support/gui/MainFrmTestSupport.h"

#include "ui/DataFileMessages.h"
#include "ui/RefusedStartBox.h"
#include "ui/TAddEditFrm.h"
#include "ui/TMainFrm.h"
#include "ui/TopicButton.h"
#include "ui/TopicList.h"
#include "ui/WidgetText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace MainFrmTest;

namespace {

// A FIFO that tells whether anybody opened it for reading. Such an open
// blocks until a writer comes, so the watch is that writer: it also lets a
// reader go again instead of hanging the test.
class FifoWatch {
public:
    explicit FifoWatch(std::filesystem::path fifo) : path(std::move(fifo)) {
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        watcher = std::thread([this] {
            while (!stop) {
                const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) { // only succeeds while a reader has it open
                    opened = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~FifoWatch() {
        stop = true;
        watcher.join();
    }
    FifoWatch(const FifoWatch&) = delete;
    FifoWatch& operator=(const FifoWatch&) = delete;

    bool Opened() const { return opened; }
    const std::filesystem::path& Path() const { return path; }

private:
    std::filesystem::path path;
    std::atomic<bool> stop{false};
    std::atomic<bool> opened{false};
    std::thread watcher;
};

// Names that rich text would turn into a link, pictures read from files, bold.
QStringList MarkupNames(const FifoWatch& fifo) {
    return {QStringLiteral("<a href=\"file:///etc/passwd\">x</a>"),
            QStringLiteral("<img src=\"%1\">").arg(QString::fromStdString(fifo.Path().string())),
            QStringLiteral("<b>bold</b> &amp; <i>more</i>"),
            QStringLiteral("<img src=\"/dev/zero\">")};
}

// Checks that a label shows `text` literally: as plain text it has no link
// to follow, whatever its interaction flags allow.
void ExpectPlain(const QLabel* label, const QString& text) {
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << text.toStdString();
    EXPECT_EQ(label->text(), text);
}

class PlainTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        frm = MakeMainFrm();
        frm->show();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return frm->isVisible() && frm.Run().StartupDone(); }, WaitMs));
    }
    void TearDown() override { CancelModalWatches(); }

    MainFrmUnderTest frm;
    TempDir dir;
};

TEST_F(PlainTextTest, TheDeleteBoxShowsANameAsItIsAndOpensNothing) {
    FifoWatch fifo(dir / "fifo");
    UrlCatcher urls;
    const QStringList names = MarkupNames(fifo);
    for (const QString& name : names)
        frm.Engine().AddTopic(ToBytes(name), "", ClosedUrl().toStdString());
    frm.Engine().Pause();

    for (int i = 0; i < int(names.size()); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        const QString question =
            QStringLiteral("Do you want delete ") + names[i] + QStringLiteral(" ?");
        bool asked = false;
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            asked = true;
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            ExpectPlain(label, question);
            // Painted as the user sees it; a picture would be read now.
            box->grab();
            QTest::qWait(50);
            if (i == 0)
                Screenshot(QStringLiteral("delete-box-link"));
            if (i == 1)
                Screenshot(QStringLiteral("delete-box-fifo"));
            if (label) {
                // A click where a link would be follows nothing.
                QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
            }
            box->button(QMessageBox::No)->click();
        });
        MenuOn(*frm, i);
        frm->Delete1Click();
        EXPECT_TRUE(asked);
    }
    EXPECT_FALSE(fifo.Opened()) << "a picture in a name was loaded from a file";
    EXPECT_TRUE(urls.Opened.isEmpty());
    EXPECT_EQ(frm.Engine().Topics().size(), size_t(names.size()));
}

TEST_F(PlainTextTest, ErrorBoxesShowFileNamesAsTheyAre) {
    FifoWatch fifo(dir / "fifo");
    // A path can hold markup too: one folder per piece between slashes.
    const std::filesystem::path file = dir / "<b>bold<" / "b><img src=\"" /
                                       std::filesystem::relative(fifo.Path(), "/") / "\">" /
                                       "postwarden.dat";
    QString shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            shown = label->text();
            box->grab();
            box->buttons().front()->click();
        }
    });
    poll.start(20);
    DataFileMessages::ReportFailedSave(frm.get(), "<a href=\"file:///etc/passwd\">x</a>", file);
    EXPECT_TRUE(shown.contains(QString::fromStdString(file.string()))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("<a href=\"file:///etc/passwd\">x</a>")));
    EXPECT_FALSE(fifo.Opened());
}

TEST_F(PlainTextTest, TheRefusedStartBoxShowsThePathAndTheAddressAsTheyAre) {
    FifoWatch fifo(dir / "fifo");
    const QString reason =
        QStringLiteral("Another Postwarden is already running on the topic file "
                       "/home/<a href=\"file:///etc/passwd\">x</a>/<img src=\"%1\">/postwarden.dat")
            .arg(QString::fromStdString(fifo.Path().string()));
    const QString url = QStringLiteral("http://forum.test/<b>bold</b>");
    RefusedStartBox box(reason, url);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    box.grab();
    ExpectPlain(box.findChild<QLabel*>(QStringLiteral("Reason")), reason);
    for (auto* label : box.findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    }
    EXPECT_EQ(box.findChild<QLineEdit*>(QStringLiteral("Url"))->text(), url);
    QTest::qWait(50);
    Screenshot(QStringLiteral("refused-start-box"));
    EXPECT_FALSE(fifo.Opened());
}

TEST_F(PlainTextTest, HugeAndReversingNamesAreShownAsABoundedHonestPrefix) {
    // What a crafted data file can hold: names and addresses of megabytes,
    // and a name that an override would show reversed.
    const std::string huge(4 * 1024 * 1024, 'N');
    const std::string reversing = "report\xe2\x80\xae"
                                  "fdp.exe";
    frm.Engine().AddTopic(huge, huge, "http://forum.test/" + huge);
    frm.Engine().AddTopic(reversing, "",
                          "http://forum.test/\xe2\x81\xa7"
                          "x");
    const QList<TopicButton*>& buttons = frm.ScrollBox1()->Buttons();
    ASSERT_EQ(buttons.size(), 2);

    EXPECT_LE(Trimmed(buttons[0]->text()).size(), ShownTextLimit + 1);
    EXPECT_TRUE(Trimmed(buttons[0]->text()).startsWith(QStringLiteral("NNNN")));
    // A cut caption puts the full name above the address in the hint: each
    // of the two is bounded.
    EXPECT_LE(buttons[0]->toolTip().size(), 2 * (ShownTextLimit + 1) + 1);
    EXPECT_EQ(Trimmed(buttons[1]->text()), QStringLiteral("reportfdp.exe"));
    EXPECT_EQ(buttons[1]->toolTip(), QStringLiteral("http://forum.test/x"));
    // Painting the list is painting a prefix.
    frm->grab();
    // The stored fields stay whole.
    EXPECT_EQ(frm.Engine().Topics()[0].Name.size(), huge.size());
}

TEST_F(PlainTextTest, EditShowsACutFieldAndKeepsItWholeUnlessChanged) {
    const std::string huge(1024 * 1024, 'N');
    const std::string latin1 = "caf\xe9"; // not UTF-8: kept byte for byte when left alone
    frm.Engine().AddTopic(huge, latin1, "http://forum.test/" + huge);
    frm.Engine().Pause();

    qsizetype nameShown = 0;
    WhenModal<TAddEditFrm>([&](TAddEditFrm* dialog) {
        nameShown = dialog->NameText().size();
        QTest::qWait(50);
        Screenshot(QStringLiteral("edit-dialog-cut-fields"));
        dialog->findChild<QPushButton*>(QStringLiteral("FlatButton2"))->click();
    });
    MenuOn(*frm, 0);
    frm->Edit1Click();
    EXPECT_GT(nameShown, 0);
    EXPECT_LT(nameShown, qsizetype(huge.size()));
    EXPECT_EQ(frm.Engine().Topics()[0].Name, huge);
    EXPECT_EQ(frm.Engine().Topics()[0].Description, latin1);
    EXPECT_EQ(frm.Engine().Topics()[0].Url, "http://forum.test/" + huge);

    // A field the user changes is taken as it now reads.
    AnswerTopicDialog(QStringLiteral("short name"), {}, QStringLiteral("http://forum.test/"));
    MenuOn(*frm, 0);
    frm->Edit1Click();
    EXPECT_EQ(frm.Engine().Topics()[0].Name, "short name");
    EXPECT_EQ(frm.Engine().Topics()[0].Url, "http://forum.test/");
}

} // namespace
