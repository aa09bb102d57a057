#pragma once

#include <QList>
#include <QObject>

class QWidget;
class BlinkControl;
class DesktopAlert;
class Monitor;
class SoundFilePlayer;

// The one owner of what the program does when topics turn new: the sound
// file, the tray's blinking and the desktop bubble with its buttons. It
// hears the monitor's signals with the topics' indexes and reads the
// settings the monitor runs with (never the Config dialog's controls), so a
// new kind of alert, or a per-topic one, is one place to change.
class AlertCenter : public QObject {
    Q_OBJECT
public:
    struct Parts {
        Monitor* Engine = nullptr;
        BlinkControl* Tray = nullptr;   // null: no blinking
        DesktopAlert* Bubble = nullptr; // taken over; null: no bubble
        QWidget* MessageParent = nullptr;
    };
    explicit AlertCenter(Parts parts, QObject* parent = nullptr);
    ~AlertCenter() override;

    // The end of a tick in which these topics turned new: the sound when it
    // is on, then the blinking when it is on (a running blink goes on
    // without a restart), then the bubble.
    void Notify(const QList<int>& indexes);
    // Plays the settings' sound file from its start; nothing for an empty
    // name. One that cannot be played is told in one box at a time.
    void PlaySound();
    // The program ends: a bubble still up is taken back, since its buttons
    // would reach nobody.
    void ProgramEnding();

    SoundFilePlayer* Sound() const { return sound; }
    DesktopAlert* Bubble() const { return bubble; }

Q_SIGNALS:
    // The sound file was opened and started from its beginning.
    void SoundStarted();

private:
    void TopicOpened(int index);
    void SoundFinished(bool played);
    void SoundError();

    Parts parts;
    SoundFilePlayer* sound = nullptr;
    DesktopAlert* bubble = nullptr; // a child of this
};
