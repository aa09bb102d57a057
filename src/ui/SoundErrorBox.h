#pragma once

class QWidget;

// "Sound error, cannot open sound file!", shown without waiting (the alert
// runs from the check tick, which must not be entered again from a nested
// event loop). One at a time for the whole program: a busy page alerts at
// every check, and while a box is open it already tells the user; a later
// failure opens none until it is closed.
class SoundErrorBox {
public:
    // False when a box is open already and none was opened.
    static bool Show(QWidget* parent);
    static bool Showing();
};
