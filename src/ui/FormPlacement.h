#pragma once

#include <QString>

class QWidget;

// Keeps a window's position, size and window state per user, in a settings
// store named after the executable's base name, one group per window: the
// normal place as "NormPos" = "left,top,right,bottom", once more for the
// screen size it was saved on ("NormPos(800x600)", read first), and the
// screen's pixels per inch, without which the place is not used.
class FormPlacement {
public:
    FormPlacement(QWidget* form, QString group);

    // Puts the window where it was at the last save. False when nothing is
    // stored (or the stored value is unusable): the window stays as it is.
    bool Restore();
    void Save();
    bool Saved() const { return saved; }

    // The store's name: the executable's file name without its extension.
    static QString StoreName();

private:
    QWidget* Form;
    QString Group;
    bool saved = false;
};
