// Pictures of the main window for a person to look at: the topic list in its
// three states with a caption being fetched, the tool tip, both menus, the
// topic dialog with its "too few" box and its options, the Config dialog,
// the about box, and a list long enough to scroll.
// Pages come from a server on the loopback. Run it under the private desktop
// session, as scripts/screenshots does:
//
//   postwarden_shots <folder>
#include "engine/Monitor.h"
#include "support/TestHttpServer.h"
#include "support/gui/MainFrmTestSupport.h"
#include "support/gui/TrayTestSupport.h"
#include "ui/FlatHint.h"
#include "ui/HintWindow.h"
#include "ui/TAboutFrm.h"
#include "ui/TAddEditFrm.h"
#include "ui/TMainFrm.h"
#include "ui/TSetupFrm.h"
#include "ui/TopicButton.h"
#include "ui/TopicList.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <string>

using namespace MainFrmTest;

namespace {

QString Folder;

void Shot(const QString& name) {
    QTest::qWait(300);
    QProcess::execute(QStringLiteral("import"),
                      {QStringLiteral("-window"), QStringLiteral("root"),
                       QDir(Folder).filePath(name + QStringLiteral(".png"))});
}

int Run() {
    TestHttpServer server;
    server.Set("/read", TestHttpReply::Ok("<p>A quiet forum thread.</p>"));
    server.SetSequence("/new", {TestHttpReply::Ok("<p>old</p>"),
                                TestHttpReply::Ok("<p>old</p><p>and a brand new reply</p>")});
    server.Set("/failed", TestHttpReply::Behaving(TestHttpReply::Mode::Reset));
    server.Set("/busy", TestHttpReply::Behaving(TestHttpReply::Mode::Hold));

    MonitorOptions options;
    options.Workers.ReadTimeoutMs = 5000;
    options.Workers.ConnectTimeoutMs = 5000;
    auto frm = MakeMainFrm(options);
    frm.Engine().Settings().CheckInterval = 1; // a check every second tick
    frm->show();
    if (!QTest::qWaitFor([&] { return frm->isVisible() && frm.Run().StartupDone(); }, 20000)) {
        std::fprintf(stderr, "the main window did not start\n");
        return 1;
    }
    const auto add = [&](const std::string& name, const std::string& path) {
        AddTopic(frm.Engine().Topics(), name, "", server.Url(path));
        const int index = int(frm.Engine().Topics().size()) - 1;
        frm.ScrollBox1()->CreateTopicButton(index);
        frm.Engine().ShowTopicState(index, tsRead, true);
        return index;
    };
    add("Forum news", "/read");
    const int fresh = add("Changed thread", "/new");
    const int failed = add("Broken link", "/failed");
    add("Being fetched", "/busy");
    add("A topic with a rather long name", "/read");
    frm.Engine().Run();
    if (!QTest::qWaitFor(
            [&] {
                return frm.Engine().Topics()[size_t(fresh)].State == tsNew &&
                       frm.Engine().Topics()[size_t(failed)].State == tsFailed;
            },
            120000)) {
        std::fprintf(stderr, "the topics did not reach their states\n");
        return 1;
    }
    frm->TrayDisableMenuClick(); // keep the picture still
    Shot(QStringLiteral("mainwin-topics-inactive"));
    frm->activateWindow();
    (void)QTest::qWaitFor([&] { return frm->isActiveWindow(); }, 3000);
    TopicButton* freshButton = frm.ScrollBox1()->FindButton(fresh);
    // The failed topic's hint, as the program's hint window shows it: the
    // address and why the last check failed.
    TopicButton* failedButton = frm.ScrollBox1()->FindButton(failed);
    HintWindow* hint = FlatHint::Install()->Window();
    hint->SetText(failedButton->toolTip());
    hint->ShowAt(failedButton->mapToGlobal(QPoint(30, 22)));
    Shot(QStringLiteral("mainwin-topics"));
    hint->hide();

    frm->FlatSpeedButton1Click();
    Shot(QStringLiteral("mainwin-menu"));
    frm.Find<QMenu>("MainMenu")->hide();

    // As a right click on the button opens it.
    Q_EMIT freshButton->customContextMenuRequested(QPoint(40, 8));
    Shot(QStringLiteral("mainwin-actionmenu"));
    frm.Find<QMenu>("ActionMenu")->hide();

    WhenModal<TAddEditFrm>([&](TAddEditFrm* dialog) {
        Child<QLineEdit>(*dialog, "NameEdit")->setText(QStringLiteral("abc"));
        Child<QLineEdit>(*dialog, "DescEdit")->setText(QStringLiteral("Тема обсуждения"));
        Child<QLineEdit>(*dialog, "UrlEdit")
            ->setText(QStringLiteral("http://127.0.0.1/forum/thread?id=42"));
        Shot(QStringLiteral("mainwin-dialog"));
        dialog->ShowOptions(true);
        Shot(QStringLiteral("mainwin-dialog-options"));
        dialog->ShowOptions(false);
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            Shot(QStringLiteral("mainwin-too-few"));
            box->button(QMessageBox::Ok)->click();
            WhenModal<TAddEditFrm>(
                [&](TAddEditFrm* again) { Child<QPushButton>(*again, "FlatButton1")->click(); });
        });
        Child<QPushButton>(*dialog, "FlatButton2")->click();
    });
    frm->AddTopicBtnClick();

    TrayTest::NoBlink blink;
    TSetupFrm setup(blink, frm.get());
    setup.show();
    Shot(QStringLiteral("config"));
    setup.hide();
    TAboutFrm about(frm.get());
    about.show();
    Shot(QStringLiteral("about"));
    about.hide();

    for (int i = 0; i < 12; ++i)
        add("Filler topic " + std::to_string(i), "/read");
    frm->resize(190, 240);
    Shot(QStringLiteral("mainwin-scroll"));

    CancelModalWatches();
    frm.Engine().Pause();
    server.Release();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2 || qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "usage: postwarden_shots <folder>, on an X display\n");
        return 2;
    }
    Folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(Folder);
    return Run();
}
