/*
 * Works out where a window frame belongs on the current screens and centres dialogs on a screen.
 * FitOnScreens is pure arithmetic on rectangles: it measures how much of the frame the screens
 * show, picks a target screen by overlap or else by distance, and has Inside push the frame into
 * it. CurrentScreens supplies the live screen list, so the same calculation also runs on any other
 * list. CentreOnScreenOf reuses Inside, with the dialog's own size as the minimum.
 */
#include "ui/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace ScreenFit {

namespace {

int64_t AreaOf(const QRect& rect) {
    // Widened before multiplying so that a large area does not overflow int. An empty rectangle
    // counts as 0 because its width and height can be negative.
    return rect.isEmpty() ? 0 : int64_t(rect.width()) * rect.height();
}

// How far apart two rectangles are, 0 when they touch or overlap.
int64_t DistanceSquared(const QRect& a, const QRect& b) {
    // At most one of the two differences is positive. If a ends at x = 1919 and b starts at 2019,
    // dx is 100; with dy = 0 the result is 10000.
    const int64_t dx = std::max({0, b.left() - a.right(), a.left() - b.right()});
    const int64_t dy = std::max({0, b.top() - a.bottom(), a.top() - b.bottom()});
    return dx * dx + dy * dy;
}

// Lays `frame` onto `area`: the nearest place where it lies wholly inside,
// smaller where it does not fit, but never below `minimum`.
QRect Inside(const QRect& frame, const QRect& area, const QSize& minimum) {
    QRect placed = frame;
    placed.setWidth(std::max(std::min(frame.width(), area.width()), minimum.width()));
    placed.setHeight(std::max(std::min(frame.height(), area.height()), minimum.height()));
    // QRect's right() is left + width - 1, hence the + 1. For an area from 0 to 1919 and a width
    // of 400 the largest left is 1520, so a frame at 1800 moves to 1520. The max keeps the clamp
    // bounds in order when the minimum makes the frame wider than the area; it then starts at the
    // area's left edge.
    placed.moveLeft(std::clamp(frame.left(), area.left(),
                               std::max(area.left(), area.right() + 1 - placed.width())));
    placed.moveTop(std::clamp(frame.top(), area.top(),
                              std::max(area.top(), area.bottom() + 1 - placed.height())));
    return placed;
}

} // namespace

std::vector<ScreenArea> CurrentScreens() {
    std::vector<ScreenArea> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.push_back({screen->geometry(), screen->availableGeometry()});
    return screens;
}

QRect FitOnScreens(const QRect& frame, const std::vector<ScreenArea>& screens,
                   const QSize& minimum) {
    if (screens.empty() || frame.isEmpty())
        return frame;
    // Screens do not overlap: what they show of the frame adds up.
    int64_t shown = 0;
    const ScreenArea* most = nullptr;
    int64_t mostShown = 0;
    for (const ScreenArea& screen : screens) {
        const int64_t part = AreaOf(screen.Whole.intersected(frame));
        shown += part;
        // Strictly greater: of equal shares the first screen wins, and a share of 0 leaves most
        // null for the distance search below.
        if (part > mostShown) {
            mostShown = part;
            most = &screen;
        }
    }
    // A frame split between two screens stays put: 300 x 600 on one and 500 x 600 on the other add
    // up to its 800 x 600. Whole areas are counted here, so lying under a panel alone does not
    // move a window.
    if (shown >= AreaOf(frame))
        return frame;
    if (!most) {
        int64_t nearest = std::numeric_limits<int64_t>::max();
        for (const ScreenArea& screen : screens) {
            const int64_t distance = DistanceSquared(screen.Whole, frame);
            if (distance < nearest) {
                nearest = distance;
                most = &screen;
            }
        }
    }
    const QRect area = most->Available.isEmpty() ? most->Whole : most->Available;
    return Inside(frame, area, minimum);
}

QScreen* ScreenOf(const QWidget* window) {
    if (window) {
        if (QScreen* screen = QGuiApplication::screenAt(window->frameGeometry().center()))
            return screen;
        if (QScreen* screen = window->screen())
            return screen;
    }
    return QGuiApplication::primaryScreen();
}

void CentreOnScreenOf(QWidget* dialog, const QWidget* anchor) {
    const QScreen* screen = ScreenOf(anchor);
    if (!screen)
        return;
    QRect frame = dialog->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    // A dialog larger than the screen keeps its top left corner on it.
    frame = Inside(frame, screen->availableGeometry(), frame.size());
    // Widget move() places the frame's corner, not the client area's, which matches the frame
    // geometry used above.
    dialog->move(frame.topLeft());
}

} // namespace ScreenFit
