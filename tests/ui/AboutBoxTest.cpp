// The about box, the site link and the help document.
#include "support/Patience.h"
#include "support/TempDir.h"
#include "support/gui/MainFrmTestSupport.h"
#include "ui/TAboutFrm.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Stands in for the desktop's opener: records what would have been opened.
class OpenRecorder : public QObject {
    Q_OBJECT
public:
    // URL handlers are global to the process and there is one for each scheme, so a second
    // recorder alive at the same time would take over from the first. Create the recorder before
    // the action under test, or the real desktop opener gets the address.
    OpenRecorder() {
        for (const char* scheme : {"http", "https", "file"}) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
        }
    }
    // The handlers refer to this object, so they have to be withdrawn before it is gone; otherwise
    // a later openUrl in the same process would call into a destroyed recorder.
    ~OpenRecorder() override {
        for (const char* scheme : {"http", "https", "file"}) {
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        }
    }
    QList<QUrl> Opened;

public Q_SLOTS:
    // Found by its name "Open" through the meta-object system. Renaming it, changing its parameter
    // or moving it out of the slots section still compiles but breaks the delivery at run time.
    void Open(const QUrl& url) { Opened.append(url); }
};

QString Str(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

} // namespace

TEST(AboutBox, LooksAsDesigned) {
    TAboutFrm about;
    EXPECT_EQ(about.size(), QSize(329, 169));
    EXPECT_TRUE(about.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(about.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Postwarden"));
    EXPECT_EQ(about.windowRole(), QStringLiteral("Dialog"));

    EXPECT_EQ(MainFrmTest::Child<QLabel>(about, "Label1")->text(),
              QStringLiteral("Postwarden v3.0"));
    EXPECT_EQ(MainFrmTest::Child<QLabel>(about, "Label1")->pos(), QPoint(24, 24));
    EXPECT_EQ(MainFrmTest::Child<QLabel>(about, "Label1")->font().pixelSize(), 19);
    EXPECT_TRUE(MainFrmTest::Child<QLabel>(about, "Label1")->font().bold());

    EXPECT_EQ(MainFrmTest::Child<QLabel>(about, "Label3")->text(), SiteUrl());
    EXPECT_EQ(MainFrmTest::Child<QLabel>(about, "Label3")->pos(), QPoint(16, 96));
    EXPECT_EQ(MainFrmTest::Child<QLabel>(about, "Label3")->font().pixelSize(), 13);
    EXPECT_TRUE(MainFrmTest::Child<QLabel>(about, "Label3")->font().underline());
    EXPECT_EQ(MainFrmTest::Child<QLabel>(about, "Label3")->palette().color(QPalette::WindowText),
              QColor(Qt::blue));
    EXPECT_EQ(MainFrmTest::Child<QLabel>(about, "Label3")->cursor().shape(),
              Qt::PointingHandCursor);

    EXPECT_EQ(MainFrmTest::Child<QPushButton>(about, "Closebtn")->text(), QStringLiteral("Close"));
    EXPECT_EQ(MainFrmTest::Child<QPushButton>(about, "Closebtn")->geometry(),
              QRect(248, 56, 75, 25));
    EXPECT_FALSE(MainFrmTest::Child<QPushButton>(about, "Closebtn")->icon().isNull())
        << "the green exit arrow";
    EXPECT_EQ(MainFrmTest::Child<QFrame>(about, "Bevel1")->geometry(), QRect(0, 0, 329, 169));
}

TEST(AboutBox, SiteIsAnAbsoluteWebAddress) {
    // Strict mode refuses a malformed address where the default tolerant mode would quietly repair
    // it.
    const QUrl site(SiteUrl(), QUrl::StrictMode);
    EXPECT_TRUE(site.isValid());
    EXPECT_TRUE(site.scheme() == QStringLiteral("https") ||
                site.scheme() == QStringLiteral("http"));
    EXPECT_FALSE(site.host().isEmpty());
}

TEST(AboutBox, LinkAndGotoSiteOpenTheSameAddress) {
    OpenRecorder opener;
    TAboutFrm about;
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about, WaitMs));
    QTest::mouseClick(MainFrmTest::Child<QLabel>(about, "Label3"), Qt::LeftButton);
    OpenSiteUrl(); // the main menu's "Goto site"
    // Stops the test here when an opening is missing, because the next two lines index the list.
    ASSERT_EQ(opener.Opened.size(), 2);
    EXPECT_EQ(opener.Opened[0], QUrl(SiteUrl()));
    EXPECT_EQ(opener.Opened[1], opener.Opened[0]);
}

TEST(AboutBox, CloseEndsTheModalShowingAndTheBoxIsCentred) {
    TAboutFrm about;
    QRect shownAt;
    // exec() blocks in its own event loop, so the click has to be queued beforehand and runs
    // inside that loop. The geometry is taken first, while the box is still on screen.
    QTimer::singleShot(300, &about, [&] {
        shownAt = about.frameGeometry();
        QTest::mouseClick(MainFrmTest::Child<QPushButton>(about, "Closebtn"), Qt::LeftButton);
    });
    // 99 differs from QDialog::Rejected, so a box that had to be ended this way fails the exec()
    // check. With the dialog as context, the timer is dropped when the test finishes earlier.
    QTimer::singleShot(20000, &about, [&] { about.done(99); }); // never hang the suite
    EXPECT_EQ(about.exec(), QDialog::Rejected);
    EXPECT_FALSE(about.isVisible());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Centres are whole pixels, so an odd size difference can shift each axis by one: an offset of
    // (1, 1) has length 2 and still passes.
    EXPECT_LE((shownAt.center() - screen.center()).manhattanLength(), 2);
}

TEST(HelpDocument, HlpFirstThenPdfThenNothing) {
    struct Case {
        const char* what;
        bool hlp;
        bool pdf;
        const char* expected;
    };
    for (const Case& c :
         {Case{"both", true, true, "postwarden.hlp"},
          Case{"only the pdf", false, true, "postwarden.pdf"},
          Case{"only the hlp", true, false, "postwarden.hlp"}, Case{"neither", false, false, ""}}) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so that a file written for "both" cannot satisfy a later one
        // such as "neither".
        TempDir dir;
        if (c.hlp) {
            WriteFileBytes(dir / "postwarden.hlp", "help");
        }
        if (c.pdf) {
            WriteFileBytes(dir / "postwarden.pdf", "%PDF-1.4");
        }
        const QString found = FindHelpDocument(Str(dir.Path()));
        // An empty expected name stands for no result at all; joined to the folder it would give a
        // path instead.
        if (*c.expected == '\0') {
            EXPECT_TRUE(found.isEmpty());
        } else {
            EXPECT_EQ(found, QDir(Str(dir.Path())).filePath(QString::fromLatin1(c.expected)));
        }
    }
}

// An installed program has no help beside itself: it is looked for next in
// the documentation folder of the install, share/doc/postwarden.
TEST(HelpDocument, BesideTheExecutableFirstThenInTheInstallsDocumentationFolder) {
    TempDir dir;
    const std::filesystem::path program = dir / "usr" / "lib" / "postwarden";
    std::filesystem::create_directories(program);
    // Only the program folder has been created, so the list names the places to look in whether
    // they exist or not.
    const QStringList folders = HelpFolders(Str(program));
    ASSERT_EQ(folders.size(), 2);
    EXPECT_EQ(folders[0], Str(program));
    EXPECT_TRUE(folders[1].endsWith(QStringLiteral("/share/doc/postwarden")))
        << folders[1].toStdString();
    EXPECT_FALSE(folders[1].contains(QStringLiteral(".."))) << "a plain path";
}

TEST(HelpDocument, FolderOfThatNameIsNoDocument) {
    TempDir dir;
    // A plain existence test would accept this directory, as the .hlp name is preferred; the
    // search has to see that it is no file and go on to the PDF.
    std::filesystem::create_directory(dir / "postwarden.hlp");
    WriteFileBytes(dir / "postwarden.pdf", "%PDF-1.4");
    EXPECT_TRUE(FindHelpDocument(Str(dir.Path())).endsWith(QStringLiteral("postwarden.pdf")));
}

TEST(HelpDocument, BuiltPdfBesideTheExecutableOpensAndNotOneInTheWorkingFolder) {
    const QString besideMe =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("postwarden.pdf"));
    QFile pdf(besideMe);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly)) << "the build puts the help document here";
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    // The character after "Page" matters: it keeps the page tree node "/Type /Pages" out of the
    // count, so only single page objects are added up.
    EXPECT_GE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page "), 2)
        << "the whole help text, several pages";

    TempDir elsewhere;
    // A decoy with the preferred name: if the working folder were searched too, this file could
    // win over the PDF beside the executable.
    WriteFileBytes(elsewhere / "postwarden.hlp", "not this one");
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(Str(elsewhere.Path())));
    OpenRecorder opener;
    OpenHelp();
    // Restored before the assertions, because a failing ASSERT leaves the test at once and later
    // tests would then run in the wrong working folder.
    QDir::setCurrent(previous);
    ASSERT_EQ(opener.Opened.size(), 1);
    EXPECT_EQ(opener.Opened[0], QUrl::fromLocalFile(besideMe));
}

#include "AboutBoxTest.moc"
