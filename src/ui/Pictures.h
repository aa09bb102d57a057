#pragma once

#include <QIcon>
#include <QPixmap>

// The program's own pictures, drawn in code so that nothing has to be
// shipped as image files. Every picture is 16 x 16 on a transparent ground.
// The pixmaps are drawn at one device pixel per pixel; the icons draw the
// picture afresh for 1, 2 and 3 device pixels per pixel, so that they stay
// sharp on a scaled screen, each when a screen of that scale first shows it.
namespace Pictures {

// Positions in the menu image list shared by the main menu, the topic menu
// and the tray menu. Position 3 is unused.
enum MenuImage {
    GlobeSearch = 0,  // a globe under a magnifying glass: "Goto site"
    ExitArrow = 1,    // a green arrow leaving a door: "Exit"
    Question = 2,     // a question mark: "About"
    PageSearch = 4,   // a page under a magnifying glass: "Config"
    PageTick = 5,     // a page with a green tick: the check commands
    PlayTriangle = 6, // a green play triangle: "R&un Monitor"
    PauseBars = 7,    // two pause bars: "&Pause Monitor"
};

QPixmap MenuPixmap(MenuImage image);
QIcon MenuIcon(MenuImage image);

// The add-topic button: blue plus, with a grey plus for the disabled look.
QPixmap BluePlus();
QPixmap GreyPlus();
QIcon AddTopicIcon();

// Dialog buttons: cancel, accept, and the listen button of the Config dialog.
QPixmap RedCross();
QPixmap GreenTick();
QPixmap NotePage();
QIcon RedCrossIcon();
QIcon GreenTickIcon();
QIcon NotePageIcon();

// The topic state squares: a 4 x 4 square covering pixels 6 to 9 in both
// directions, everything else transparent.
enum StateImageIndex {
    StateRed = 0,   // tsNew
    StateGreen = 1, // tsRead
    StateGrey = 2,  // tsFailed
};
QPixmap StateImage(int image);
QIcon StateIcon(int image);

// Tray pictures: a blue star-like mark on a white square framed in green;
// the alert frame adds red arrow heads on all four sides; the paused one is
// the normal picture in greys.
QPixmap TrayNormal();
QPixmap TrayAlert();
QPixmap TrayPaused();
QIcon TrayNormalIcon();
QIcon TrayAlertIcon();
QIcon TrayPausedIcon();

// The application's icon (the normal tray picture at several sizes).
QIcon ApplicationIcon();

} // namespace Pictures
