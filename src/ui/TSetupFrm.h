#pragma once

#include "settings/Settings.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QKeyEvent;
class QPaintEvent;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTimer;
class BlinkControl;
class FlatTitlebar;
class SoundFilePlayer;

// The Config dialog. Its controls are the working copy of the settings:
// LoadSettings fills them at start, SaveSettings writes them on OK and at
// every shutdown; Cancel keeps whatever the user left in them.
class TSetupFrm : public QDialog {
    Q_OBJECT
public:
    TSetupFrm(BlinkControl& tray, QWidget* parent = nullptr);

    // The six dialog values as the controls hold them now, and back.
    SetupValues Values() const;
    void SetValues(const SetupValues& values);
    // Ticks or clears the start-at-login box alone, leaving the others as
    // the user left them.
    void SetStartupChecked(bool checked);

    // The hook for OK: UpdateStartupEntry, SaveSettings, then the values are
    // put to work.
    std::function<void()> OnAccepted;
    // The "test" button's sample desktop notification.
    std::function<void()> ShowSampleNotification;

    void FlatButton1Click(); // OK
    void FlatButton2Click(); // "..." chooses the sound file
    void TestTrayBtnClick(); // "test"
    void TimerFlashTimer();
    void ListenBtnClick(); // tries out the file the box shows
    void MediaPlayerNotify();

    // The four entries of the file dialog's type list, as shown.
    static QStringList SoundFileFilters();

protected:
    void done(int result) override; // FormCloseQuery: every way of closing
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void MediaPlayerFinished(bool played);
    void ShowSoundError();

    BlinkControl& Tray;
    // The file dialog's initial folder; empty means the platform's default.
    QString fileOpenDlgFolder;
    // The tray blinks because "test" started it, and nothing has stopped it.
    bool testBlinking = false;

    QCheckBox* StartupCheck = nullptr;
    QCheckBox* allurlcheck = nullptr;
    QComboBox* FlatComboBox1 = nullptr;
    QCheckBox* FlashCheck = nullptr;
    QPushButton* TestTrayBtn = nullptr;
    QCheckBox* PlayCheck = nullptr;
    QPushButton* ListenBtn = nullptr;
    QLineEdit* SoundFile = nullptr;
    QPushButton* FlatButton2 = nullptr;
    QCheckBox* NotifyCheck = nullptr;
    QPushButton* FlatButton1 = nullptr;
    QPushButton* FlatButton3 = nullptr;
    QTimer* TimerFlash = nullptr;
    FlatTitlebar* FlatTitlebar1 = nullptr;
    SoundFilePlayer* MediaPlayer = nullptr;
};
