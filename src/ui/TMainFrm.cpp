#include "ui/TMainFrm.h"

#include "change/TopicChange.h"
#include "engine/Monitor.h"
#include "engine/MonitorRun.h"
#include "monitor/TMyThread.h"
#include "platform/gui/ClipPlayer.h"
#include "topics/TopicFile.h"
#include "ui/ChangeWindow.h"
#include "ui/DataFileMessages.h"
#include "ui/DroppedLinks.h"
#include "ui/FlatHint.h"
#include "ui/FlatTitlebar.h"
#include "ui/FormStyle.h"
#include "ui/HintWindow.h"
#include "ui/MappedPlacement.h"
#include "ui/Pictures.h"
#include "ui/ScreenKeeper.h"
#include "ui/SizingFrame.h"
#include "ui/TAboutFrm.h"
#include "ui/TAddEditFrm.h"
#include "ui/TSetupFrm.h"
#include "ui/TextFragment.h"
#include "ui/TopicButton.h"
#include "ui/TopicExchangeCommands.h"
#include "ui/TopicList.h"
#include "ui/TrayNotifier.h"
#include "ui/WidgetText.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

constexpr int FrameWidth = 3; // the sizing frame
constexpr int BottomHeight = 30;
constexpr int SnapDistance = 10;
// The topic dialog shows a field whole up to what it takes itself, and one
// from a crafted data file cut, with room for the ellipsis.
constexpr qsizetype EditLimit = TAddEditFrm::MaxUrlLength - 1;

// The address a topic's page is fetched from, when it is an http or https
// one. The fetch puts "http://" in front of an address that has no
// "http://" anywhere and speaks no other protocol; an address that only
// contains it ("file:///etc/passwd#http://", "smb://host/x?http://") is
// therefore no web page and must not reach the desktop's opener either.
std::optional<QUrl> WebPageUrl(const std::string& stored) {
    std::string address = stored;
    TMyThread::AddScheme(address);
    QUrl url(FromBytes(address), QUrl::TolerantMode);
    if (url.scheme().isEmpty()) // "host:port/page?r=http://...": the fetch's default
        url = QUrl(QStringLiteral("http://") + FromBytes(address), QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return url;
}

void Describe(QWidget* widget, const QString& name, const QString& description) {
    widget->setAccessibleName(name);
    widget->setAccessibleDescription(description);
}

QToolButton* MakeSpeedButton(const QString& name, QRect at, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setGeometry(at);
    // Tab reaches it; a click leaves the focus where it was.
    button->setFocusPolicy(Qt::TabFocus);
    button->setIconSize(QSize(16, 16));
    FormStyle::MakeFlatSpeed(button);
    return button;
}

} // namespace

TMainFrm::TMainFrm(Monitor& monitor, MonitorRun& monitorRun, MainFrmEnv environment,
                   QWidget* parent)
    : QWidget(parent), env(std::move(environment)), FormStorage1(this, QStringLiteral("TMainFrm")),
      engine(monitor), run(monitorRun) {
    setObjectName(QStringLiteral("MainFrm"));
    // What window lists show; the role keeps the name the window is known by.
    setWindowTitle(QStringLiteral("Postwarden"));
    setWindowRole(QStringLiteral("MainFrm"));
    setWindowIcon(Pictures::ApplicationIcon());
    setAccessibleName(QStringLiteral("Postwarden"));
    setAccessibleDescription(QStringLiteral("The watched pages"));
    FormStyle::MakeFramelessOnTop(this, true);
    setFont(FormStyle::FormFont(11));
    setAutoFillBackground(true);
    setMinimumSize(100, FrameWidth * 2 + FlatTitlebar::BarHeight + BottomHeight + 16);
    setContentsMargins(FrameWidth, FrameWidth, FrameWidth, FrameWidth);
    // Every hint of the program shows in the program's own hint window.
    FlatHint::Install();

    snapTimer = new QTimer(this);
    snapTimer->setSingleShot(true);
    snapTimer->setInterval(150);
    connect(snapTimer, &QTimer::timeout, this, &TMainFrm::SnapToScreenEdges);

    FlatSound1 = new ClipPlayer(this);
    FlatSound1->setObjectName(QStringLiteral("FlatSound1"));
    mapped = new MappedPlacement(this);
    new ScreenKeeper(this);

    BuildControls();
    BuildMainMenu();
    BuildActionMenu();
    new SizingFrame(this, FrameWidth);
    resize(155, 212);
    // A hidden window gets its resize event only when shown; the list needs
    // its width before that, when topics are added ahead of the showing.
    LayoutChildren();
    ConnectMonitor();
    FormCreate();
}

TMainFrm::~TMainFrm() {
    if (!FormStorage1.Saved())
        FormStorage1.Save();
}

void TMainFrm::BuildControls() {
    setAcceptDrops(true);
    FlatTitlebar1 = new FlatTitlebar(QStringLiteral("Postwarden   "), this);
    FlatSpeedButton3 = new QToolButton(FlatTitlebar1);
    FlatSpeedButton3->setObjectName(QStringLiteral("FlatSpeedButton3"));
    FlatSpeedButton3->setGeometry(117, 4, 10, 9);
    FlatSpeedButton3->setFocusPolicy(Qt::TabFocus);
    FlatSpeedButton3->setToolTip(QStringLiteral("Min"));
    FlatSpeedButton3->setStyleSheet(QStringLiteral(
        "QToolButton { background-color: rgb(128, 128, 128); border: 1px solid rgb(128, 0, 0); }"
        "QToolButton:focus { border-color: white; }"
        "QToolButton:hover { background-color: rgb(160, 160, 160); }"));
    Describe(FlatSpeedButton3, QStringLiteral("Minimize"),
             QStringLiteral("Hides the window; the tray icon brings it back"));
    connect(FlatSpeedButton3, &QToolButton::clicked, this,
            Guarded(&TMainFrm::FlatSpeedButton3Click));

    ScrollBox1 = new TopicList(engine.Topics(), this);
    ScrollBox1->SetHintNote([this](int index) { return HintNote(index); });
    connect(ScrollBox1, &TopicList::TopicClicked, this,
            [this](TopicButton* button) { RunGuarded([this, button] { OpenTopic(button); }); });
    connect(ScrollBox1, &TopicList::TopicMenuRequested, this, &TMainFrm::ShowTopicMenu);
    connect(ScrollBox1, &TopicList::ButtonEntered, this, &TMainFrm::MouseEnterSound);
    connect(ScrollBox1, &TopicList::TopicDeleteRequested, this, [this](TopicButton* button) {
        ActionMenuPopupComponent = button;
        RunGuarded([this] { Delete1Click(); });
    });
    ScrollBox1->SetTabPredecessor(FlatSpeedButton3);
    Describe(ScrollBox1, QStringLiteral("Topics"), QString());
    newCountTimer = new QTimer(this);
    newCountTimer->setSingleShot(true);
    newCountTimer->setInterval(0);
    connect(newCountTimer, &QTimer::timeout, this, &TMainFrm::ShowNewOutOfSight);
    connect(ScrollBox1, &TopicList::NewOutOfSightChanged, newCountTimer,
            qOverload<>(&QTimer::start));

    bottomPanel = new QWidget(this);
    bottomPanel->setObjectName(QStringLiteral("bottomPanel"));
    FlatSpeedButton1 =
        MakeSpeedButton(QStringLiteral("FlatSpeedButton1"), {4, 4, 46, 22}, bottomPanel);
    FlatSpeedButton1->setText(QStringLiteral("Menu"));
    AddTopicBtn = MakeSpeedButton(QStringLiteral("AddTopicBtn"), {53, 4, 38, 22}, bottomPanel);
    AddTopicBtn->setIcon(Pictures::AddTopicIcon());
    FlatSpeedButton4 =
        MakeSpeedButton(QStringLiteral("FlatSpeedButton4"), {93, 4, 34, 22}, bottomPanel);
    FlatSpeedButton4->setIcon(Pictures::MenuIcon(Pictures::ExitArrow));
    Describe(FlatSpeedButton1, QStringLiteral("Menu"),
             QStringLiteral("Opens the main menu: check all, Config, pause, help, exit"));
    Describe(AddTopicBtn, QStringLiteral("Add topic"),
             QStringLiteral("Adds a page to watch (Insert or Ctrl+N)"));
    Describe(FlatSpeedButton4, QStringLiteral("Exit"), QStringLiteral("Ends Postwarden"));
    connect(FlatSpeedButton1, &QToolButton::clicked, this,
            Guarded(&TMainFrm::FlatSpeedButton1Click));
    connect(AddTopicBtn, &QToolButton::clicked, this, Guarded(&TMainFrm::AddTopicBtnClick));
    connect(FlatSpeedButton4, &QToolButton::clicked, this,
            Guarded(&TMainFrm::FlatSpeedButton4Click));

    for (QWidget* w :
         {static_cast<QWidget*>(FlatSpeedButton3), static_cast<QWidget*>(FlatSpeedButton1),
          static_cast<QWidget*>(AddTopicBtn), static_cast<QWidget*>(FlatSpeedButton4)})
        w->installEventFilter(this);

    // The keyboard's way to the commands the mouse finds on the buttons.
    auto shortcut = [this](const QKeySequence& keys, void (TMainFrm::*handler)()) {
        auto* key = new QShortcut(keys, this);
        connect(key, &QShortcut::activated, this, Guarded(handler));
    };
    shortcut(QKeySequence(Qt::Key_Insert), &TMainFrm::AddTopicBtnClick);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_N), &TMainFrm::AddTopicBtnClick);
    shortcut(QKeySequence(Qt::Key_Escape), &TMainFrm::FlatSpeedButton3Click);
}

void TMainFrm::ShowNewOutOfSight() {
    const int count = ScrollBox1->NewOutOfSight();
    // A down-pointing triangle and the count: the strip has room for little
    // more beside its caption.
    if (count > 0)
        FlatTitlebar1->SetNote(QChar(0x25BC) + QString::number(count),
                               QStringLiteral("%1 new out of sight").arg(count));
    else
        FlatTitlebar1->SetNote({}, {});
}

void TMainFrm::BuildMainMenu() {
    MainMenu = new QMenu(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    auto item = [this](const char* name, const QString& text, void (TMainFrm::*handler)()) {
        QAction* action = MainMenu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, Guarded(handler));
        return action;
    };
    Checkall1 = item("Checkall1", QStringLiteral("Check all"), &TMainFrm::Checkall1Click);
    Checkall1->setIcon(Pictures::MenuIcon(Pictures::PageTick));
    Config1 = item("Config1", QStringLiteral("Config"), &TMainFrm::Config1Click);
    Config1->setIcon(Pictures::MenuIcon(Pictures::PageSearch));
    ExportTopics1 =
        item("ExportTopics1", QStringLiteral("Export topics…"), &TMainFrm::ExportTopics1Click);
    ImportTopics1 =
        item("ImportTopics1", QStringLiteral("Import topics…"), &TMainFrm::ImportTopics1Click);
    MainMenu->addSeparator();
    RunMonitor1 =
        item("RunMonitor1", QStringLiteral("R&un Monitor"), &TMainFrm::TrayEnableMenuClick);
    RunMonitor1->setIcon(Pictures::MenuIcon(Pictures::PlayTriangle));
    PauseMonitor1 =
        item("PauseMonitor1", QStringLiteral("&Pause Monitor"), &TMainFrm::TrayDisableMenuClick);
    PauseMonitor1->setIcon(Pictures::MenuIcon(Pictures::PauseBars));
    MainMenu->addSeparator();
    Min1 = item("Min1", QStringLiteral("Minimize"), &TMainFrm::Min1Click);
    GotoPostwardensite1 = item("GotoPostwardensite1", QStringLiteral("Goto site"),
                               &TMainFrm::GotoPostwardensite1Click);
    GotoPostwardensite1->setIcon(Pictures::MenuIcon(Pictures::GlobeSearch));
    About1 = item("About1", QStringLiteral("About"), &TMainFrm::About1Click);
    About1->setIcon(Pictures::MenuIcon(Pictures::Question));
    MainMenu->addSeparator();
    Help1 = item("Help1", QStringLiteral("Help"), &TMainFrm::Help1Click);
    close1 = item("close1", QStringLiteral("Exit"), &TMainFrm::close1Click);
    close1->setIcon(Pictures::MenuIcon(Pictures::ExitArrow));
    connect(MainMenu, &QMenu::aboutToShow, this, &TMainFrm::MainMenuPopup);
}

void TMainFrm::BuildActionMenu() {
    ActionMenu = new QMenu(this);
    ActionMenu->setObjectName(QStringLiteral("ActionMenu"));
    auto item = [this](const char* name, const QString& text, void (TMainFrm::*handler)()) {
        QAction* action = ActionMenu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, Guarded(handler));
        return action;
    };
    Checkit1 = item("Checkit1", QStringLiteral("Checkit!"), &TMainFrm::Checkit1Click);
    Checkit1->setIcon(Pictures::MenuIcon(Pictures::PageTick));
    Open1 = item("Open1", QStringLiteral("Open"), &TMainFrm::Open1Click);
    Edit1 = item("Edit1", QStringLiteral("Edit"), &TMainFrm::Edit1Click);
    Delete1 = item("Delete1", QStringLiteral("Delete"), &TMainFrm::Delete1Click);
    Setasread1 = item("Setasread1", QStringLiteral("Mark as read"), &TMainFrm::Setasread1Click);
    WhatChanged1 =
        item("WhatChanged1", QStringLiteral("What changed"), &TMainFrm::WhatChanged1Click);
    connect(ActionMenu, &QMenu::aboutToShow, this, &TMainFrm::ActionMenuPopup);
    // The menu took the pointer's leaving of the button: once it is gone the
    // button is drawn as the pointer finds it.
    connect(ActionMenu, &QMenu::aboutToHide, this, [this] {
        QTimer::singleShot(0, this, [this] {
            if (ActionMenuPopupComponent)
                ActionMenuPopupComponent->DropHover();
        });
    });
}

void TMainFrm::ConnectMonitor() {
    connect(&engine, &Monitor::TopicStateChanged, ScrollBox1,
            qOverload<int>(&TopicList::ShowTopicState));
    connect(&engine, &Monitor::TopicFetching, ScrollBox1, [this](int index, bool fetching) {
        // Red while fetched; afterwards the palette's own text colour, which
        // reads on dark themes as well as light ones.
        ScrollBox1->SetTopicFontColor(index, fetching ? QColor(255, 0, 0) : QColor());
    });
    connect(&engine, &Monitor::TopicAdded, ScrollBox1, &TopicList::CreateTopicButton);
    connect(&engine, &Monitor::TopicsAdded, ScrollBox1, &TopicList::CreateTopicButtons);
    connect(&engine, &Monitor::TopicEdited, this, &TMainFrm::TopicEdited);
    connect(&engine, &Monitor::TopicChangeReady, ScrollBox1, &TopicList::RefreshHint);
    connect(&engine, &Monitor::TopicsRebuilt, ScrollBox1, [this] {
        openFailed = -1;
        ScrollBox1->ClearTopicButtons();
        ScrollBox1->BuildTopicButtons();
    });
    connect(&engine, &Monitor::SaveFailed, this, [this](const std::string& error) {
        DataFileMessages::ReportFailedSave(this, error, engine.Saver().File());
    });
    connect(&engine, &Monitor::TickFailed, this,
            [this](const std::string& error) { ShowError(QString::fromLocal8Bit(error)); });
}

bool TMainFrm::ConfirmDelete(const QString& question) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), question,
                    QMessageBox::Yes | QMessageBox::No, this);
    // The name is the user's text, never markup: a link in it would open
    // around the rule that only web pages are opened, a picture in it would
    // be loaded from any file.
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

void TMainFrm::RunGuarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        ShowError(QString::fromLocal8Bit(e.what()));
    }
}

std::function<void()> TMainFrm::Guarded(void (TMainFrm::*handler)()) {
    return [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); };
}

void TMainFrm::ShowError(const QString& text) {
    // One box at a time: the tick goes on while it is open.
    static bool showing = false;
    if (showing)
        return;
    showing = true;
    // Errors name files and quote servers: plain text, and not megabytes of it.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Postwarden"), BoundedText(text),
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    showing = false;
}

void TMainFrm::SetSetupFrm(TSetupFrm* frm) {
    setupFrm = frm;
    if (frm && run.StartupDone())
        frm->SetValues(run.LoadedValues());
}

void TMainFrm::SetTray(TrayNotifier* notifier) {
    tray = notifier;
}

void TMainFrm::SetAboutFrm(TAboutFrm* frm) {
    aboutFrm = frm;
}

// ---- start-up and shutdown ----

void TMainFrm::FormCreate() {
    MinButtonGap = width() - FlatSpeedButton3->width() - FlatSpeedButton3->x();
    run.Create();
}

void TMainFrm::FormShow() {
    StartupSteps steps;
    steps.SettingsLoaded = [this](const SetupValues& loaded) {
        if (setupFrm)
            setupFrm->SetValues(loaded);
    };
    steps.TopicsLoaded = [this](const DataFileLoad& load, bool firstLoad) {
        ScrollBox1->BuildTopicButtons();
        if (firstLoad)
            DataFileMessages::ReportLoad(this, load);
    };
    steps.OfferUrl = [this](const QString& url) { AddTopicForUrl(url); };
    run.Start(steps);
}

void TMainFrm::FormClose() {
    run.Close(SettingsToSave());
}

SetupValues TMainFrm::SettingsToSave() const {
    // What the user is still editing in an open Config dialog was never
    // confirmed: a save meanwhile (the end of the run, the session's
    // commit) keeps what the dialog showed when it opened.
    if (configShownWith)
        return *configShownWith;
    return setupFrm ? setupFrm->Values() : run.LoadedValues();
}

void TMainFrm::setVisible(bool visible) {
    if (visible && !isVisible()) {
        // The stored placement comes back at every showing; without one the
        // window starts centred.
        if (!FormStorage1.Restore() && !placedOnce) {
            if (QScreen* s = screen())
                move(s->availableGeometry().center() - rect().center());
        }
        placedOnce = true;
        mapped->Showing();
    }
    QWidget::setVisible(visible);
}

void TMainFrm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The keyboard starts in the list.
    if (focusWidget() == nullptr)
        ScrollBox1->FocusCurrent();
    FormShow();
}

void TMainFrm::closeEvent(QCloseEvent* event) {
    event->accept();
    FormStorage1.Save();
    try {
        FormClose();
    } catch (const std::exception& e) {
        // The previous file stays; the program still ends.
        if (endedFromOutside)
            std::fprintf(stderr, "postwarden: the topics could not be saved: %s\n", e.what());
        else
            DataFileMessages::ReportFailedSave(this, e.what(), engine.Saver().File());
    }
    Q_EMIT Closed();
}

void TMainFrm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutChildren();
    FormResize();
}

void TMainFrm::LayoutChildren() {
    const QRect inner = contentsRect();
    FlatTitlebar1->setGeometry(inner.x(), inner.y(), inner.width(), FlatTitlebar::BarHeight);
    ScrollBox1->setGeometry(inner.x(), inner.y() + FlatTitlebar::BarHeight, inner.width(),
                            inner.height() - FlatTitlebar::BarHeight - BottomHeight);
    bottomPanel->setGeometry(inner.x(), inner.bottom() + 1 - BottomHeight, inner.width(),
                             BottomHeight);
}

void TMainFrm::FormResize() {
    FlatSpeedButton3->move(width() - MinButtonGap - FlatSpeedButton3->width(),
                           FlatSpeedButton3->y());
    ScrollBox1->FitButtons();
}

void TMainFrm::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (isVisible())
        snapTimer->start();
}

void TMainFrm::SnapToScreenEdges() {
    QScreen* s = screen();
    if (!s || !isVisible())
        return;
    QPoint snapped = FormStyle::SnapToEdges(frameGeometry(), s->availableGeometry(), SnapDistance);
    if (snapped != frameGeometry().topLeft())
        move(snapped);
}

void TMainFrm::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // A raised sizing frame around the window.
    QPainter p(this);
    QRect r = rect().adjusted(0, 0, -1, -1);
    const QColor light[] = {palette().color(QPalette::Light), palette().color(QPalette::Midlight)};
    const QColor dark[] = {QColor(64, 64, 64), palette().color(QPalette::Mid)};
    for (int ring = 0; ring < 2; ++ring) {
        p.setPen(light[ring]);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(dark[ring]);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        r.adjust(1, 1, -1, -1);
    }
}

// A link dragged from the browser onto the window becomes a new topic the
// way an address handed over by a second start does; other drops are
// refused as the drag passes.
void TMainFrm::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData() && !DroppedLinks::From(*event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TMainFrm::dragMoveEvent(QDragMoveEvent* event) {
    // Only reached once the enter was accepted.
    event->acceptProposedAction();
}

void TMainFrm::dropEvent(QDropEvent* event) {
    const QStringList links =
        event->mimeData() ? DroppedLinks::From(*event->mimeData()) : QStringList();
    if (links.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    if (links.size() == 1) {
        Q_EMIT LinksDropped(links);
        return;
    }
    // Several links are offered as an import: one box with all of them,
    // not a topic dialog after another. Shown after the drop has ended.
    QTimer::singleShot(0, this, [this, links] {
        RunGuarded([&] { TopicExchangeCommands::ImportLinks(this, engine, links); });
    });
}

bool TMainFrm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Enter)
        MouseEnterSound();
    return QWidget::eventFilter(watched, event);
}

// ---- topic commands ----

int TMainFrm::PopupTopic() const {
    if (!ActionMenuPopupComponent)
        return -1;
    int index = ActionMenuPopupComponent->Tag;
    return index >= 0 && size_t(index) < engine.Topics().size() ? index : -1;
}

void TMainFrm::ShowTopicMenu(TopicButton* button, const QPoint& globalPos) {
    ActionMenuPopupComponent = button;
    // Not exec(): the command may rebuild the list, and the button that asked
    // for the menu must not be on the stack then.
    ActionMenu->popup(globalPos);
}

bool TMainFrm::RunTopicDialog(const QString& name, const QString& description, const QString& url,
                              const TopicOptions& options) {
    TopicDialog()->SetFields(name, description, url);
    AddEditFrm->SetOptions(options);
    const bool accepted = AddEditFrm->exec() == QDialog::Accepted;
    TakeFocusBack();
    return accepted;
}

TAddEditFrm* TMainFrm::TopicDialog() {
    if (AddEditFrm == nullptr)
        AddEditFrm = new TAddEditFrm(this);
    return AddEditFrm;
}

void TMainFrm::AddConfirmedTopic() {
    engine.AddTopic(ToBytes(AddEditFrm->NameText()), ToBytes(AddEditFrm->DescriptionText()),
                    ToBytes(AddEditFrm->UrlText()), AddEditFrm->Options());
}

void TMainFrm::AddTopicBtnClick() {
    if (RunTopicDialog({}, {}, {}))
        AddConfirmedTopic();
}

void TMainFrm::AddTopicForUrl(const QString& url) {
    // The dialog can only serve one topic at a time; the hand-off keeps its
    // URLs waiting until no dialog is open.
    if (AddEditFrm != nullptr && AddEditFrm->isVisible())
        return;
    if (RunTopicDialog({}, {}, url))
        AddConfirmedTopic();
}

void TMainFrm::OpenTopic(QObject* sender) {
    TopicButton* button = qobject_cast<TopicButton*>(sender);
    if (!button && qobject_cast<QAction*>(sender))
        button = ActionMenuPopupComponent;
    if (button)
        OpenTopicAt(button->Tag);
}

void TMainFrm::OpenTopicAt(int index) {
    if (index < 0 || size_t(index) >= engine.Topics().size())
        return;
    const TopicTable& topic = engine.Topics()[size_t(index)];
    // On a new topic the browser is taken to the first new passage; the
    // stored address stays as it is.
    std::string address = topic.Url;
    if (topic.State == tsNew && engine.Settings().LinkToNewText) {
        if (const TopicChange* change = engine.Change(index))
            address = TextFragment::Append(address, change->FirstAddedPassage());
    }
    // The desktop's opener gets the address as a URL; no shell is involved.
    // Only a web page is opened, as only a web page is fetched. When the
    // desktop has nothing to open it with, the topic stays as it was: the
    // news must not be lost to a browser that never came.
    if (const std::optional<QUrl> page = WebPageUrl(address)) {
        if (!QDesktopServices::openUrl(*page)) {
            OpenFailed(index);
            return;
        }
    }
    if (openFailed == index) {
        openFailed = -1;
        ScrollBox1->RefreshHint(index);
    }
    engine.OpenTopic(index);
}

void TMainFrm::OpenFailed(int index) {
    const TopicTable& topic = engine.Topics()[size_t(index)];
    openFailed = index;
    openFailedUrl = topic.Url;
    ScrollBox1->RefreshHint(index);
    // One box at a time, as for other errors: a second click meanwhile
    // tells nothing new.
    static bool showing = false;
    if (showing)
        return;
    showing = true;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Postwarden"),
                    QStringLiteral("The page of \"%1\" could not be opened: the desktop has no "
                                   "web browser to open it with.\n\nThe topic keeps its state.")
                        .arg(ShownText(topic.Name)),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("OpenFailedBox"));
    box.setTextFormat(Qt::PlainText); // the name is the user's text, never markup
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
    showing = false;
}

QString TMainFrm::HintNote(int index) const {
    if (index < 0 || size_t(index) >= engine.Topics().size())
        return {};
    const TopicTable& topic = engine.Topics()[size_t(index)];
    if (index == openFailed && topic.Url == openFailedUrl)
        return QStringLiteral("Not opened: no web browser was found");
    if (topic.State != tsNew)
        return {};
    const TopicChange* change = engine.Change(index);
    if (!change)
        return {};
    // What is new, as far as the hint's width allows: whole lines, each cut
    // to the width, three at most.
    const QFontMetrics metrics(HintWindow::TextFont());
    QStringList lines;
    for (const std::string& line : change->FirstAddedLines(3))
        lines << metrics.elidedText(ShownText(line), Qt::ElideRight, HintWindow::TextWidth());
    return lines.join(QLatin1Char('\n'));
}

void TMainFrm::Open1Click() {
    OpenTopic(Open1);
}

void TMainFrm::Checkit1Click() {
    int index = PopupTopic();
    if (index >= 0)
        engine.CheckTopic(index);
}

void TMainFrm::Edit1Click() {
    int index = PopupTopic();
    if (index < 0)
        return;
    // Copies: the dialog runs an event loop, and the field shown is compared
    // with the stored one afterwards.
    const TopicTable topic = engine.Topics()[size_t(index)];
    const QString name = BoundedText(topic.Name, EditLimit);
    const QString description = BoundedText(topic.Description, EditLimit);
    const QString url = BoundedText(topic.Url, EditLimit);
    if (!RunTopicDialog(name, description, url, engine.Options(index)))
        return;
    // A field left as it was shown keeps its stored bytes: one cut for
    // showing stays whole, and one not in UTF-8 keeps its bytes.
    auto kept = [](const std::string& stored, const QString& shown, const QString& edited) {
        return edited == shown ? stored : ToBytes(edited);
    };
    engine.EditTopic(index, kept(topic.Name, name, AddEditFrm->NameText()),
                     kept(topic.Description, description, AddEditFrm->DescriptionText()),
                     kept(topic.Url, url, AddEditFrm->UrlText()), AddEditFrm->Options());
}

void TMainFrm::TopicEdited(int index) {
    if (TopicButton* button = ScrollBox1->FindButton(index)) {
        button->setText(ShownText(engine.Topics()[size_t(index)].Name));
    }
    ScrollBox1->RefreshHint(index);
}

void TMainFrm::Delete1Click() {
    int index = PopupTopic();
    if (index < 0)
        return;
    SetOnTop(false);
    const QString question = QStringLiteral("Do you want delete ") +
                             ShownText(engine.Topics()[size_t(index)].Name) + QStringLiteral(" ?");
    if (ConfirmDelete(question))
        engine.DeleteTopic(index);
    SetOnTop(true);
    TakeFocusBack();
}

void TMainFrm::Setasread1Click() {
    int index = PopupTopic();
    if (index < 0)
        return;
    if (openFailed == index)
        openFailed = -1;
    engine.MarkRead(index);
}

void TMainFrm::Checkall1Click() {
    CheckItnow1Click();
}

void TMainFrm::CheckItnow1Click() {
    engine.CheckAll();
}

void TMainFrm::ActionMenuPopup() {
    int index = PopupTopic();
    const bool isNew = index >= 0 && engine.Topics()[size_t(index)].State == tsNew;
    Setasread1->setVisible(isNew);
    WhatChanged1->setVisible(isNew);
}

void TMainFrm::WhatChanged1Click() {
    ShowChanges(PopupTopic());
}

void TMainFrm::ShowChanges(int index) {
    if (index < 0 || size_t(index) >= engine.Topics().size())
        return;
    changeWindows.removeAll(nullptr);
    for (const QPointer<ChangeWindow>& window : changeWindows) {
        if (window->Index() == index) {
            window->Refresh();
            window->show();
            window->raise();
            window->activateWindow();
            return;
        }
    }
    // A window of its own, gone with the main window at the end.
    auto* window = new ChangeWindow(
        engine, index, [this](int topic) { OpenTopicAt(topic); }, this);
    changeWindows << window;
    window->show();
}

void TMainFrm::TakeFocusBack() {
    // Not every window manager gives the focus back to the window a dialog
    // came from; the keyboard goes on where it was.
    if (isVisible())
        activateWindow();
}

void TMainFrm::SetOnTop(bool onTop) {
    // Through the window handle: changing the widget's flags would hide and
    // re-show the window.
    overrideWindowFlags(onTop ? windowFlags() | Qt::WindowStaysOnTopHint
                              : windowFlags() & ~Qt::WindowStaysOnTopHint);
    if (QWindow* handle = windowHandle())
        handle->setFlags(windowFlags());
}

// ---- the window's own commands ----

void TMainFrm::FlatSpeedButton1Click() {
    MainMenu->popup(mapToGlobal(contentsRect().topLeft() + QPoint(4, 4)));
}

void TMainFrm::MainMenuPopup() {
    FlatSound1->Play(ClipPlayer::seMenu);
    const bool running = engine.IsRunning();
    RunMonitor1->setEnabled(!running);
    PauseMonitor1->setEnabled(running);
}

void TMainFrm::FlatSpeedButton3Click() {
    hide();
    // The window is gone from the screen before the sound holds the thread.
    QGuiApplication::sync();
    FlatSound1->Play(ClipPlayer::seMenuClick);
}

void TMainFrm::Min1Click() {
    hide();
}

void TMainFrm::CloseFromOutside() {
    endedFromOutside = true;
    close1Click();
}

void TMainFrm::close1Click() {
    close();
}

void TMainFrm::FlatSpeedButton4Click() {
    close();
}

void TMainFrm::Config1Click() {
    if (!setupFrm && env.MakeSetupFrm)
        env.MakeSetupFrm();
    if (!setupFrm)
        return;
    // The start-at-login box shows the entry as it is now: the user may have
    // removed it in the meantime, and an OK given for another reason must
    // not bring it back.
    if (run.Store() && env.Startup) {
        SetupValues shown = setupFrm->Values();
        ShowStartupEntry(*run.Store(), *env.Startup, shown);
        setupFrm->SetStartupChecked(shown.StartupCheck);
    }
    configShownWith = setupFrm->Values();
    setupFrm->exec();
    configShownWith.reset();
    TakeFocusBack();
}

void TMainFrm::ExportTopics1Click() {
    TopicExchangeCommands::AskAndExport(this, engine);
    TakeFocusBack();
}

void TMainFrm::ImportTopics1Click() {
    TopicExchangeCommands::AskAndImport(this, engine);
    TakeFocusBack();
}

void TMainFrm::ImportTopicsFrom(const QString& file) {
    TopicExchangeCommands::ImportFile(this, engine, file);
    TakeFocusBack();
}

QString TMainFrm::ExportTopicsTo(const QString& file) const {
    return TopicExchangeCommands::ExportTo(engine, file);
}

void TMainFrm::TrayEnableMenuClick() {
    if (tray)
        tray->TrayEnableMenuClick();
    else
        engine.Run();
}

void TMainFrm::TrayDisableMenuClick() {
    if (tray)
        tray->TrayDisableMenuClick();
    else
        engine.Pause();
}

void TMainFrm::GotoPostwardensite1Click() {
    OpenSiteUrl();
}

void TMainFrm::About1Click() {
    if (!aboutFrm && env.MakeAboutFrm)
        env.MakeAboutFrm();
    if (aboutFrm) {
        aboutFrm->exec();
        TakeFocusBack();
    }
}

void TMainFrm::Help1Click() {
    OpenHelp();
}

void TMainFrm::MouseEnterSound() {
    FlatSound1->Play(ClipPlayer::seMoveIntoBtn);
}
