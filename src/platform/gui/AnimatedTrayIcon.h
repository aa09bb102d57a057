#pragma once

#include <QElapsedTimer>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QSystemTrayIcon>

#include <functional>

class QMenu;
class QTimer;

// An icon in the desktop's notification area that can blink over a list of
// pictures. While it blinks the list is shown in turn, the first picture at
// once; the icon's own picture may change meanwhile and shows again when the
// blinking stops. A tray that appears after start picks the icon up on its
// own.
class AnimatedTrayIcon : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultIntervalMs = 400;

    explicit AnimatedTrayIcon(QObject* parent = nullptr);
    ~AnimatedTrayIcon() override;

    void Show();
    void Hide();
    bool IsVisible() const;

    // The icon's own picture, shown whenever it does not blink.
    void SetIcon(const QIcon& icon);
    QIcon Icon() const;

    void SetAnimation(const QList<QIcon>& frames);
    void SetInterval(int milliseconds);
    int Interval() const;

    // Starting while it blinks changes nothing; stopping shows the own
    // picture and rewinds the animation to its first picture.
    void StartAnimation();
    void StopAnimation();
    bool IsAnimated() const;
    // The frame on show while blinking; 0 when not blinking.
    int CurrentFrame() const;
    // The picture the notification area shows right now.
    QIcon ShownIcon() const;

    // The menu opened by a right click; `beforePopup` runs each time just
    // before it opens. The menu stays owned by the caller.
    void SetPopupMenu(QMenu* menu, std::function<void()> beforePopup);

    // Where the icon sits on the screen; empty while no tray holds it.
    QRect Geometry() const;

    QSystemTrayIcon* Native() const;

Q_SIGNALS:
    void Clicked(); // left button
    // Left button, twice; Clicked came first. Trays that report every click
    // alone get theirs from two clicks within the double-click time.
    void DoubleClicked();

private:
    void Activated(QSystemTrayIcon::ActivationReason reason);
    void NextFrame();
    void ShowPicture(const QIcon& icon);

    QSystemTrayIcon* tray = nullptr;
    QTimer* frameTimer = nullptr;
    QIcon ownIcon;
    QIcon shownIcon;
    QList<QIcon> frames;
    int frame = 0;
    std::function<void()> beforePopup;
    QElapsedTimer lastTrigger; // the click that may open a double click
};
