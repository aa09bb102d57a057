/*
 * Builds the about box by fixed coordinates and holds the functions that open the web site and the
 * help document. The site label acts as a link: the dialog filters its mouse and key events and
 * passes them to Label3Click, which calls OpenSiteUrl. OpenHelp goes through the folders from
 * HelpFolders, asks FindHelpDocument about each, and hands the first hit to the desktop. These
 * free functions use no state of the dialog, so they work without one.
 */
#include "ui/TAboutFrm.h"

#include "platform/InstallLayout.h"
#include "ui/FormStyle.h"
#include "ui/MappedPlacement.h"
#include "ui/Pictures.h"
#include "ui/ScreenFit.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

#include <filesystem>

#ifndef POSTWARDEN_SITE_URL
#error "POSTWARDEN_SITE_URL comes from the build settings"
#endif

TAboutFrm::TAboutFrm(QWidget* parent) : QDialog(parent) {
    FormStyle::MakeFramelessOnTop(this, false);
    // Window lists and task switchers show it.
    setWindowTitle(QStringLiteral("About Postwarden"));
    setWindowRole(QStringLiteral("Dialog"));
    setFont(FormStyle::FormFont(11));
    setFixedSize(329, 169);
    mapped = new MappedPlacement(this);

    // Created first, so the labels and the button, being later siblings, stack above it. Its size
    // repeats the fixed window size, and the two have to change together.
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(0, 0, 329, 169);

    Label1 = new QLabel(QStringLiteral("Postwarden v" POSTWARDEN_VERSION), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(FormStyle::FormFont(19, true));
    Label1->move(24, 24);
    Label1->adjustSize();

    Label3 = new QLabel(SiteUrl(), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    QFont linkFont = FormStyle::FormFont(13);
    linkFont.setUnderline(true);
    Label3->setFont(linkFont);
    // The palette's link colour, kept readable on the window's face.
    QPalette linkPalette = Label3->palette();
    // QLabel draws its text in the WindowText colour, so the link colour has to be put into that
    // role.
    linkPalette.setColor(QPalette::WindowText,
                         FormStyle::ReadableText(palette().color(QPalette::Link),
                                                 palette().color(QPalette::Window)));
    Label3->setPalette(linkPalette);
    // A label takes no keyboard focus by default; without this the key handling in eventFilter
    // would not be reached by tabbing.
    Label3->setFocusPolicy(Qt::TabFocus);
    Label3->setAccessibleName(SiteUrl());
    Label3->setAccessibleDescription(QStringLiteral("Link: opens the Postwarden web site"));
    Label3->setCursor(Qt::PointingHandCursor);
    Label3->setTextFormat(Qt::PlainText);
    Label3->move(16, 96);
    // Comes after the font and text are set, so that the label's rectangle, which eventFilter
    // tests clicks against, fits the underlined text.
    Label3->adjustSize();
    Label3->installEventFilter(this);

    Closebtn =
        new QPushButton(Pictures::MenuIcon(Pictures::ExitArrow), QStringLiteral("Close"), this);
    Closebtn->setObjectName(QStringLiteral("Closebtn"));
    Closebtn->setGeometry(248, 56, 75, 25);
    // Enter closes the box from anywhere but the link, which consumes that key itself.
    Closebtn->setDefault(true);
    Closebtn->setAccessibleName(QStringLiteral("Close"));
    Closebtn->setAccessibleDescription(QStringLiteral("Closes the about box"));
    setAccessibleName(QStringLiteral("About Postwarden"));
    connect(Closebtn, &QPushButton::clicked, this, &TAboutFrm::ClosebtnClick);
}

void TAboutFrm::ClosebtnClick() {
    reject();
}

void TAboutFrm::Label3Click() {
    OpenSiteUrl();
}

void TAboutFrm::showEvent(QShowEvent* event) {
    // Centred on the main window's screen at every showing.
    ScreenFit::CentreOnScreenOf(this, parentWidget());
    mapped->Showing();
    QDialog::showEvent(event);
}

// The link acts on release, and only inside the label, so dragging off it before letting go
// cancels the click. Handled events return true and go no further; the others take the normal
// path.
bool TAboutFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label3 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        Label3->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        Label3Click();
        return true;
    }
    if (watched == Label3 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Consuming Return and Enter here matters: passed on, they would reach the dialog and
        // press its default button, closing the box.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            Label3Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QString SiteUrl() {
    return QStringLiteral(POSTWARDEN_SITE_URL);
}

void OpenSiteUrl() {
    // The desktop's handler decides; its answer is not looked at.
    QDesktopServices::openUrl(QUrl(SiteUrl(), QUrl::StrictMode));
}

// Returns the absolute path of the first match, or an empty string if there is none. The .hlp file
// wins when both exist, and a directory with one of these names does not count.
QString FindHelpDocument(const QString& folder) {
    const QDir dir(folder);
    for (const char* name : {"postwarden.hlp", "postwarden.pdf"}) {
        const QFileInfo candidate(dir.filePath(QString::fromLatin1(name)));
        if (candidate.isFile()) {
            return candidate.absoluteFilePath();
        }
    }
    return {};
}

// The program's own folder comes first, then the documentation folder reached from it. Normalizing
// works on the text alone, without touching the disk: /opt/app/bin joined with ../doc would become
// /opt/app/doc. Neither folder needs to exist, since the search simply finds nothing there.
QStringList HelpFolders(const QString& programFolder) {
    const QString installed = QString::fromStdString(
        (std::filesystem::path(programFolder.toStdString()) / InstallLayout::DocFromProgram())
            .lexically_normal()
            .string());
    return {programFolder, QDir::cleanPath(installed)};
}

// Stops at the first folder with a document, so one beside the program takes precedence over an
// installed one. When no folder has any, nothing is opened and the user gets no message.
void OpenHelp() {
    for (const QString& folder : HelpFolders(QCoreApplication::applicationDirPath())) {
        const QString document = FindHelpDocument(folder);
        if (!document.isEmpty()) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(document));
            return;
        }
    }
}
