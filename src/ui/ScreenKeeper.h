#pragma once

#include <QObject>

class QScreen;
class QTimer;
class QWidget;

// Keeps a top-level window wholly on the screens that exist now: a short
// while after it was moved, and whenever a screen comes, goes or changes
// its size or scale. A window that the screens show whole is never moved.
class ScreenKeeper : public QObject {
public:
    explicit ScreenKeeper(QWidget* form);

    // Brings the window wholly onto a screen now, if it is not; true when it
    // had to move.
    bool Keep();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Watch(QScreen* screen);

    QWidget* Form;
    QTimer* settle;
};
