#pragma once

#include <QRect>
#include <QSize>

#include <vector>

class QScreen;
class QWidget;

// Keeping windows on the screens that exist now: screens come and go
// (a second monitor unplugged, a scale factor changed), and a place saved or
// reached on one arrangement may lie partly or wholly outside another.
namespace ScreenFit {

// One screen: its whole area and the part free of panels, in the desktop's
// coordinates.
struct ScreenArea {
    QRect Whole;
    QRect Available;
};

// The screens as the desktop has them now.
std::vector<ScreenArea> CurrentScreens();

// Where a window whose frame is `frame` belongs: exactly there when the
// screens show all of it; otherwise moved (and, where it is larger,
// shrunk to no less than `minimum`) onto the available area of the screen
// that shows most of it, or of the nearest screen when none shows any.
// Without screens the frame stays.
QRect FitOnScreens(const QRect& frame, const std::vector<ScreenArea>& screens,
                   const QSize& minimum = {});

// The screen showing the middle of `window`, else the one Qt has it on,
// else the primary screen.
QScreen* ScreenOf(const QWidget* window);

// Moves `dialog` so that it is centred on the available area of the screen
// of `anchor` (the main window).
void CentreOnScreenOf(QWidget* dialog, const QWidget* anchor);

} // namespace ScreenFit
