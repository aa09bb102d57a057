/*
 * Builds a main window around its own paused monitor and drives it, dialogs included, from test
 * code. Since a modal dialog blocks its caller, the answer helpers are called before the action
 * that opens it: they leave a polling timer behind, which acts once the dialog is active. Those
 * timers are kept in one shared list until they fire or a test cancels them. The rest reads what a
 * button shows, supplies a refusing address and catches URLs meant for the desktop.
 */
#include "support/gui/MainFrmTestSupport.h"

#include "engine/Monitor.h"
#include "ui/Pictures.h"
#include "ui/TAddEditFrm.h"
#include "ui/TMainFrm.h"
#include "ui/TopicButton.h"
#include "ui/TopicList.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>

#include <QDesktopServices>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace MainFrmTest {

namespace {
// A timer that has fired deletes itself and its QPointer turns null, so the list never holds a
// dangling pointer.
QList<QPointer<QTimer>>& Watches() {
    static QList<QPointer<QTimer>> watches;
    return watches;
}
} // namespace

void KeepModalWatch(QTimer* timer) {
    Watches().removeAll(nullptr);
    Watches().append(timer);
}

void CancelModalWatches() {
    // Deleting a null pointer does nothing, so timers that are already gone need no check.
    for (const QPointer<QTimer>& timer : Watches())
        delete timer.data();
    Watches().clear();
}

void AnswerTopicDialog(const QString& name, const QString& description, const QString& url,
                       bool accept) {
    // Captured by value, because the lambda runs after this function has returned.
    WhenModal<TAddEditFrm>([=](TAddEditFrm* dialog) {
        dialog->NameEdit->setText(name);
        dialog->DescEdit->setText(description);
        dialog->UrlEdit->setText(url);
        (accept ? dialog->FlatButton2 : dialog->FlatButton1)->click();
    });
}

TopicList* ScrollBox1Of(const TMainFrm& frm) {
    return Child<TopicList>(frm, QStringLiteral("ScrollBox1"));
}

QAction* ActionOf(const TMainFrm& frm, const QString& name) {
    return Child<QAction>(frm, name);
}

void MenuOn(const TMainFrm& frm, int index) {
    TopicButton* button = ScrollBox1Of(frm)->FindButton(index);
    // ASSERT_NE leaves this function alone; the calling test goes on with the failure recorded.
    ASSERT_NE(button, nullptr) << "no button for topic " << index;
    Q_EMIT button->customContextMenuRequested(QPoint(2, 2));
    auto* menu = Child<QMenu>(frm, QStringLiteral("ActionMenu"));
    ASSERT_NE(menu, nullptr);
    menu->hide();
}

void AnswerDelete(bool yes, QStringList* asked, std::function<void()> whileAsked) {
    WhenModal<QMessageBox>([=](QMessageBox* box) {
        // The pointer is used when the box shows, so the caller's list must live until then.
        if (asked)
            asked->append(box->text());
        if (whileAsked)
            whileAsked();
        // The click comes last because it closes the box, and whileAsked has to run while it is
        // open.
        box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
    });
}

// Members are built in the order of their declaration, and each takes references to those before
// it. The objects live on the heap, so these references still hold after a move.
MainFrmUnderTest::MainFrmUnderTest(MonitorOptions options, const QString& commandLineUrl)
    : engine(std::make_unique<Monitor>(std::move(options))),
      run(std::make_unique<MonitorRun>(*engine, nullptr, commandLineUrl)),
      frm(std::make_unique<TMainFrm>(*engine, *run)) {
    engine->Pause();
}

MainFrmUnderTest& MainFrmUnderTest::operator=(MainFrmUnderTest&& other) {
    // A defaulted move assignment would replace the engine first, while the old run and window
    // still refer to it; reset() takes them down in the right order beforehand.
    reset();
    engine = std::move(other.engine);
    run = std::move(other.run);
    frm = std::move(other.frm);
    return *this;
}

MainFrmUnderTest::~MainFrmUnderTest() {
    reset();
}

void MainFrmUnderTest::reset() {
    frm.reset();
    run.reset();
    engine.reset();
}

MainFrmUnderTest MakeMainFrm(MonitorOptions options, const QString& commandLineUrl) {
    return MainFrmUnderTest(std::move(options), commandLineUrl);
}

QString ClosedUrl(const QString& path) {
    // A port that was just free: bind, read the number, close.
    static int port = [] {
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
        int number = ntohs(addr.sin_port);
        ::close(s);
        return number;
    }();
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
}

int GlyphOf(const TopicButton* button) {
    // Both sides are brought to the same size and format, as the comparison is pixel by pixel. A
    // button without an icon gives a null image.
    QImage shown = button->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    if (shown.isNull())
        return -1;
    for (int image : {Pictures::StateRed, Pictures::StateGreen, Pictures::StateGrey})
        if (shown == Pictures::StateImage(image).toImage().convertToFormat(QImage::Format_ARGB32))
            return image;
    return -2;
}

QString Trimmed(const QString& caption) {
    QString text = caption;
    // Blanks inside or in front stay: " a b  " becomes " a b", and a caption of blanks becomes
    // empty.
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

namespace {
// Web addresses, and the schemes a hostile topic address might carry.
const char* const CaughtSchemes[] = {"http", "https", "file", "smb", "javascript", "ftp"};
} // namespace

UrlCatcher::UrlCatcher() {
    for (const char* scheme : CaughtSchemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
}

UrlCatcher::~UrlCatcher() {
    for (const char* scheme : CaughtSchemes)
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void UrlCatcher::Open(const QUrl& url) {
    Opened.append(url);
}

void Screenshot(const QString& name) {
    const QString folder = qEnvironmentVariable("POSTWARDEN_SHOTS");
    if (folder.isEmpty() || qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    // Runs the event loop for a moment, so that pending painting reaches the screen before the
    // capture.
    QTest::qWait(300);
    QDir().mkpath(folder);
    QProcess::execute(QStringLiteral("import"),
                      {QStringLiteral("-window"), QStringLiteral("root"),
                       QDir(folder).filePath(name + QStringLiteral(".png"))});
}

} // namespace MainFrmTest
