#pragma once

#include <QObject>

class QWidget;

// Keeps Qt's idea of a top-level window's place true once the window
// manager has taken the window over. Some managers (openbox) put a new
// window into a frame that first sits at the screen's corner and then move
// the frame where the window asked to be, without telling the window: Qt
// then believes the window is at 0,0 while it is shown where the program
// put it, and everything placed from that (the menu, the saved placement)
// goes wrong. When the window is mapped, its real place is read from the
// display and, if Qt believes another, handed to Qt the way a window
// manager would have: nothing is moved, so a move still on its way to the
// manager is not undone.
class MappedPlacement : public QObject {
public:
    explicit MappedPlacement(QWidget* form);

    // The form is about to be shown.
    void Showing();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void TellRealPlace();

    QWidget* Form;
    bool Armed = false;
};
