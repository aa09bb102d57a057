#include "ui/TSetupFrm.h"

#include "platform/gui/SoundFilePlayer.h"
#include "ui/BlinkControl.h"
#include "ui/FlatTitlebar.h"
#include "ui/FormStyle.h"
#include "ui/Pictures.h"
#include "ui/ScreenFit.h"
#include "ui/SoundErrorBox.h"
#include "ui/WidgetText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace {

// The start-at-login entry is an autostart entry; the caption names what
// the user knows it as.
constexpr char StartupCaption[] = "Run Postwarden  when I log in";

// Flat buttons with a thin grey border at rest, the hover and pressed faces
// the program's common ones; flat group boxes whose caption sits on the
// frame's top line.
QString DialogStyle() {
    return FormStyle::FlatButtonStyle(QStringLiteral("QPushButton")) +
           QStringLiteral(
               "QPushButton { border-color: rgb(128, 128, 128); }"
               "QPushButton:disabled { color: rgb(128, 128, 128); }"
               "QGroupBox { border: 1px solid rgb(128, 128, 128); margin-top: 7px; }"
               "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
               " left: 8px; padding: 0px 2px; background-color: palette(window); }");
}

QGroupBox* Group(QWidget* parent, const QString& title, const QRect& geometry) {
    auto* box = new QGroupBox(title, parent);
    box->setFont(FormStyle::FormFont(12, true));
    box->setGeometry(geometry);
    return box;
}

QCheckBox* Check(QWidget* parent, const QString& name, const QString& text, bool checked,
                 const QRect& geometry) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    box->setFont(FormStyle::FormFont(11));
    box->setChecked(checked);
    box->setGeometry(geometry);
    return box;
}

// A label in front of `next`. Where the font that stands in for Trebuchet
// MS is wider, the label moves left rather than slide under the control.
QLabel* Label(QWidget* parent, const QString& name, const QString& text, QPoint at,
              const QWidget* next) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setFont(FormStyle::FormFont(11));
    label->adjustSize();
    const int room = next->x() - 2 - label->width();
    label->move(std::max(0, std::min(at.x(), room)), at.y());
    return label;
}

QPushButton* Button(QWidget* parent, const QString& name, const QRect& geometry) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    // No default button: Enter presses nothing.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

TSetupFrm::TSetupFrm(BlinkControl& tray, QWidget* parent) : QDialog(parent), Tray(tray) {
    setObjectName(QStringLiteral("SetupFrm"));
    setWindowTitle(QStringLiteral("Postwarden - Config"));
    setWindowRole(QStringLiteral("SetupFrm"));
    FormStyle::MakeFramelessOnTop(this, false);
    setFont(FormStyle::FormFont(11));
    setFixedSize(365, 342);
    move(455, 231);
    FormStyle::KeepOnScreen(this);
    BuildControls();

    MediaPlayer = new SoundFilePlayer(this);
    MediaPlayer->setObjectName(QStringLiteral("MediaPlayer"));
    connect(MediaPlayer, &SoundFilePlayer::Finished, this, &TSetupFrm::MediaPlayerFinished);

    // Runs from creation on, so it fires once about two seconds after start.
    TimerFlash = new QTimer(this);
    TimerFlash->setObjectName(QStringLiteral("TimerFlash"));
    TimerFlash->setInterval(2000);
    connect(TimerFlash, &QTimer::timeout, this, &TSetupFrm::TimerFlashTimer);
    TimerFlash->start();
}

void TSetupFrm::BuildControls() {
    setStyleSheet(DialogStyle());
    FlatTitlebar1 = new FlatTitlebar(QStringLiteral("Config"), this);
    FlatTitlebar1->setGeometry(0, 0, width(), FlatTitlebar::BarHeight);

    QGroupBox* system = Group(this, QStringLiteral("System"), {8, 24, 337, 73});
    system->setObjectName(QStringLiteral("FlatGroupBox1"));
    StartupCheck = Check(system, QStringLiteral("StartupCheck"),
                         QString::fromLatin1(StartupCaption), true, {40, 16, 273, 17});
    allurlcheck =
        Check(system, QStringLiteral("allurlcheck"),
              QStringLiteral("Check All URLs when Postwarden Start"), true, {40, 40, 265, 17});

    QGroupBox* interval = Group(this, QStringLiteral("Interval Timer"), {8, 108, 337, 45});
    interval->setObjectName(QStringLiteral("FlatGroupBox2"));
    FlatComboBox1 = new QComboBox(interval);
    FlatComboBox1->setObjectName(QStringLiteral("FlatComboBox1"));
    FlatComboBox1->setFont(FormStyle::FormFont(11));
    FlatComboBox1->setEditable(true);
    // A desktop theme may give the combo's edit a font of its own (a
    // class font for combo edits), too large for this small box: the
    // interval would show cut. The edit takes the box's font.
    FlatComboBox1->lineEdit()->setFont(FlatComboBox1->font());
    // Typed text is kept as it stands, never added to the list.
    FlatComboBox1->setInsertPolicy(QComboBox::NoInsert);
    FlatComboBox1->addItems({QStringLiteral("30"), QStringLiteral("60"), QStringLiteral("120"),
                             QStringLiteral("180"), QStringLiteral("240"), QStringLiteral("600")});
    FlatComboBox1->setCurrentIndex(2);
    FlatComboBox1->setGeometry(128, 15, 49, 24);
    Label(interval, QStringLiteral("Label3"), QStringLiteral("Check Time Interval"), {18, 21},
          FlatComboBox1);
    auto* seconds = new QLabel(QStringLiteral("seconds"), interval);
    seconds->setObjectName(QStringLiteral("Label26"));
    seconds->setFont(FormStyle::FormFont(11));
    seconds->move(184, 21);
    seconds->adjustSize();

    // Taller than the other boxes' design by a row, for the desktop
    // notification below the sound file; everything else keeps its place.
    QGroupBox* notification = Group(this, QStringLiteral("Notification  Mode"), {8, 168, 337, 128});
    notification->setObjectName(QStringLiteral("FlatGroupBox3"));
    FlashCheck = Check(notification, QStringLiteral("FlashCheck"),
                       QStringLiteral("Flash Tray Icon"), true, {16, 24, 113, 25});
    TestTrayBtn = Button(notification, QStringLiteral("TestTrayBtn"), {152, 24, 73, 20});
    TestTrayBtn->setText(QStringLiteral("test"));
    TestTrayBtn->setFont(FormStyle::FormFont(12));
    PlayCheck = Check(notification, QStringLiteral("PlayCheck"), QStringLiteral("Play Sound"),
                      false, {16, 56, 113, 25});
    ListenBtn = Button(notification, QStringLiteral("ListenBtn"), {152, 48, 73, 29});
    ListenBtn->setIcon(Pictures::NotePageIcon());
    ListenBtn->setIconSize({16, 16});
    SoundFile = new QLineEdit(notification);
    SoundFile->setObjectName(QStringLiteral("SoundFile"));
    SoundFile->setFont(FormStyle::FormFont(11));
    SoundFile->setReadOnly(true);
    SoundFile->setGeometry(80, 80, 201, 20);
    Label(notification, QStringLiteral("Label1"), QStringLiteral("Sound file:"), {24, 81},
          SoundFile);
    FlatButton2 = Button(notification, QStringLiteral("FlatButton2"), {288, 80, 18, 18});
    FlatButton2->setText(QStringLiteral("..."));
    FlatButton2->setFont(FormStyle::FormFont(12));
    NotifyCheck = Check(notification, QStringLiteral("NotifyCheck"),
                        QStringLiteral("Desktop notification"), true, {16, 102, 160, 20});

    FlatButton1 = Button(this, QStringLiteral("FlatButton1"), {216, 304, 80, 22});
    FlatButton1->setIcon(Pictures::GreenTickIcon());
    FlatButton3 = Button(this, QStringLiteral("FlatButton3"), {88, 304, 80, 22});
    FlatButton3->setIcon(Pictures::RedCrossIcon());

    auto describe = [](QWidget* w, const QString& name, const QString& description) {
        if (!name.isEmpty())
            w->setAccessibleName(name);
        w->setAccessibleDescription(description);
    };
    describe(StartupCheck, {}, QStringLiteral("Starts Postwarden when you log in"));
    describe(allurlcheck, {}, QStringLiteral("Checks every topic as soon as Postwarden starts"));
    for (QWidget* w :
         {static_cast<QWidget*>(FlatComboBox1), static_cast<QWidget*>(FlatComboBox1->lineEdit())})
        describe(w, QStringLiteral("Check time interval"),
                 QStringLiteral("Seconds between two checks of a topic"));
    describe(FlashCheck, {}, QStringLiteral("The tray icon blinks when a topic changes"));
    describe(TestTrayBtn, QStringLiteral("Test tray alert"),
             QStringLiteral("Blinks the tray icon for two seconds"));
    describe(PlayCheck, {}, QStringLiteral("The sound file plays when a topic changes"));
    describe(ListenBtn, QStringLiteral("Listen"), QStringLiteral("Plays the sound file"));
    describe(SoundFile, QStringLiteral("Sound file"),
             QStringLiteral("The file played when a topic changes"));
    describe(FlatButton2, QStringLiteral("Choose sound file"),
             QStringLiteral("Opens a file dialog to pick the sound file"));
    describe(NotifyCheck, {}, QStringLiteral("A desktop notification tells of a change"));
    describe(FlatButton1, QStringLiteral("OK"), QStringLiteral("Keeps these settings"));
    describe(FlatButton3, QStringLiteral("Cancel"),
             QStringLiteral("Closes the dialog without keeping the changes"));
    // Top to bottom, left to right, and Cancel before OK as they stand.
    const QList<QWidget*> order{StartupCheck, allurlcheck, FlatComboBox1, FlashCheck,
                                TestTrayBtn,  PlayCheck,   ListenBtn,     SoundFile,
                                FlatButton2,  NotifyCheck, FlatButton3,   FlatButton1};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(TestTrayBtn, &QPushButton::clicked, this, &TSetupFrm::TestTrayBtnClick);
    connect(ListenBtn, &QPushButton::clicked, this, &TSetupFrm::ListenBtnClick);
    connect(FlatButton2, &QPushButton::clicked, this, &TSetupFrm::FlatButton2Click);
    connect(FlatButton1, &QPushButton::clicked, this, &TSetupFrm::FlatButton1Click);
    connect(FlatButton3, &QPushButton::clicked, this, &TSetupFrm::reject);
}

SetupValues TSetupFrm::Values() const {
    SetupValues values;
    values.StartupCheck = StartupCheck->isChecked(); // the login entry, not the store
    for (const SettingRow& row : SettingRows()) {
        if (row.Flag)
            values.*row.Flag = findChild<QCheckBox*>(row.Control)->isChecked();
        else if (auto* combo = findChild<QComboBox*>(row.Control))
            values.*row.Text = combo->currentText();
        else
            values.*row.Text = findChild<QLineEdit*>(row.Control)->text();
    }
    return values;
}

void TSetupFrm::SetValues(const SetupValues& values) {
    StartupCheck->setChecked(values.StartupCheck);
    for (const SettingRow& row : SettingRows()) {
        if (row.Flag) {
            findChild<QCheckBox*>(row.Control)->setChecked(values.*row.Flag);
        } else if (auto* combo = findChild<QComboBox*>(row.Control)) {
            const int item = combo->findText(values.*row.Text);
            if (item >= 0)
                combo->setCurrentIndex(item);
            combo->setEditText(values.*row.Text);
        } else {
            findChild<QLineEdit*>(row.Control)->setText(values.*row.Text);
        }
    }
}

void TSetupFrm::SetStartupChecked(bool checked) {
    StartupCheck->setChecked(checked);
}

QStringList TSetupFrm::SoundFileFilters() {
    return {QStringLiteral("Wave files(*.wav)"), QStringLiteral("Midi files(*.mid,*.rmi)"),
            QStringLiteral("Video for windows(*.avi)"), QStringLiteral("All files(*.*)")};
}

void TSetupFrm::FlatButton1Click() {
    setResult(QDialog::Accepted);
    try {
        if (OnAccepted)
            OnAccepted();
    } catch (const std::exception& error) {
        // The error names a file: plain text.
        QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(),
                        BoundedText(QString::fromUtf8(error.what())), QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
    accept();
}

void TSetupFrm::FlatButton2Click() {
    if (SoundFile->text().isEmpty())
        fileOpenDlgFolder = QCoreApplication::applicationDirPath();

    QFileDialog dialog(this, QString(), fileOpenDlgFolder);
    dialog.setObjectName(QStringLiteral("FileOpenDlg"));
    // Above the always-on-top dialog that opens it.
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The labels stay as they read; the files each entry shows are given in
    // a second, hidden pair of brackets (a comma list would match nothing,
    // and "*.*" would hide files without an extension).
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    const QStringList labels = SoundFileFilters();
    dialog.setNameFilters(
        {labels[0] + QStringLiteral(" (*.wav)"), labels[1] + QStringLiteral(" (*.mid *.rmi)"),
         labels[2] + QStringLiteral(" (*.avi)"), labels[3] + QStringLiteral(" (*)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;

    const QFileInfo chosen(dialog.selectedFiles().constFirst());
    SoundFile->setText(chosen.absoluteFilePath());
    fileOpenDlgFolder = chosen.absolutePath();
}

void TSetupFrm::TestTrayBtnClick() {
    if (Tray.IsBlinking())
        return;
    TestTrayBtn->setEnabled(false);
    Tray.StartBlinking();
    testBlinking = true;
    TestTrayBtn->setText(QStringLiteral("stop"));
    TimerFlash->start();
    if (ShowSampleNotification)
        ShowSampleNotification();
}

void TSetupFrm::TimerFlashTimer() {
    TimerFlash->stop();
    TestTrayBtn->setEnabled(true);
    // Only the test's own blinking ends here. The firing about two seconds
    // after start would otherwise swallow the alert for a change that the
    // first round of checks found.
    if (testBlinking)
        Tray.StopBlinking();
    testBlinking = false;
    TestTrayBtn->setText(QStringLiteral("test"));
}

void TSetupFrm::ListenBtnClick() {
    // Tries out the file the box shows, confirmed or not; the alert plays
    // the one the settings hold.
    const QString fileName = SoundFile->text();
    if (fileName.isEmpty())
        return;
    ListenBtn->setEnabled(false);
    if (!MediaPlayer->Open(fileName)) {
        ShowSoundError();
        ListenBtn->setEnabled(true);
        return;
    }
    MediaPlayer->Play();
}

void TSetupFrm::MediaPlayerNotify() {
    ListenBtn->setEnabled(true);
}

void TSetupFrm::MediaPlayerFinished(bool played) {
    // A file that turns out not to be a playable sound is reported like one
    // that cannot be opened at all.
    if (!played)
        ShowSoundError();
    MediaPlayerNotify();
}

void TSetupFrm::ShowSoundError() {
    SoundErrorBox::Show(this);
}

void TSetupFrm::done(int result) {
    Tray.StopBlinking();
    testBlinking = false; // a later alert is no longer the test's
    TestTrayBtn->setText(QStringLiteral("test"));
    QDialog::done(result);
}

void TSetupFrm::showEvent(QShowEvent* event) {
    // On the main window's screen, wherever that is.
    ScreenFit::CentreOnScreenOf(this, parentWidget());
    QDialog::showEvent(event);
}

void TSetupFrm::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    // The one-pixel border that remains of the window frame.
    QPainter p(this);
    p.setPen(QColor(64, 64, 64));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TSetupFrm::keyPressEvent(QKeyEvent* event) {
    // Esc cancels as the cross does; Return presses the focused button, and
    // elsewhere accepts as the tick does.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        reject();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
            button->click();
        else
            FlatButton1Click();
        return;
    }
    QDialog::keyPressEvent(event);
}
