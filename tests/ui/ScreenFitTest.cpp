/*
 * Checks FitOnScreens on made-up screens, so no window or real monitor is needed. Each case passes
 * a frame and a list of areas, the whole screen first and the part free of panels second, and
 * compares the rectangle returned.
 */
#include "ui/ScreenFit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ScreenFit::ScreenArea;

// Two monitors side by side, the right one smaller and lower, with a panel
// along the top of the left one.
const std::vector<ScreenArea> TwoMonitors = {
    {QRect(0, 0, 800, 600), QRect(0, 24, 800, 576)},
    {QRect(800, 100, 400, 300), QRect(800, 100, 400, 300)},
};

TEST(ScreenFitTest, KeepsWhatTheScreensShowWholeAndBringsTheRestWhollyOnOne) {
    const QSize minimum(100, 100);
    // The whole area decides whether a frame is kept, the free part where a moved one goes: y = 0
    // under the panel stays, while the oversized frame lands at y = 24. On the right monitor the
    // last fitting corner is 1200 - 155 = 1045 and 400 - 212 = 188.
    const struct {
        const char* what;
        QRect frame;
        QRect expected;
    } cases[] = {
        {"wholly on the left one, under the panel too: kept", QRect(0, 0, 155, 212),
         QRect(0, 0, 155, 212)},
        {"at the far corner of the right one: kept", QRect(1045, 188, 155, 212),
         QRect(1045, 188, 155, 212)},
        {"across both, all of it shown: kept", QRect(700, 150, 155, 212),
         QRect(700, 150, 155, 212)},
        {"bottom bar below the left one: pulled up", QRect(300, 500, 155, 212),
         QRect(300, 388, 155, 212)},
        {"partly right of everything: onto the right one", QRect(1100, 150, 155, 212),
         QRect(1045, 150, 155, 212)},
        {"mostly in the gap under the right one: onto the left one", QRect(750, 450, 155, 212),
         QRect(645, 388, 155, 212)},
        {"left of every screen: onto the nearest", QRect(-900, 200, 155, 212),
         QRect(0, 200, 155, 212)},
        {"far beyond the right one (a monitor gone): onto it", QRect(2000, 900, 155, 212),
         QRect(1045, 188, 155, 212)},
        {"taller than the right one: shrunk to it", QRect(900, 50, 155, 400),
         QRect(900, 100, 155, 300)},
        {"larger than any screen: shrunk to the left one", QRect(-10, -10, 1000, 900),
         QRect(0, 24, 800, 576)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScreenFit::FitOnScreens(c.frame, TwoMonitors, minimum), c.expected) << c.what;
}

TEST(ScreenFitTest, NeverShrinksBelowTheMinimumNorMovesWithoutScreens) {
    const std::vector<ScreenArea> tiny = {{QRect(0, 0, 120, 90), QRect(0, 0, 120, 90)}};
    // The minimum wins over the screen: 120 x 90 is too small, so the frame becomes 130 x 100 at
    // the top-left corner and reaches past the edges.
    EXPECT_EQ(ScreenFit::FitOnScreens(QRect(50, 50, 155, 212), tiny, QSize(130, 100)),
              QRect(0, 0, 130, 100));
    // With an empty list there is nothing to fit to, and the frame comes back unchanged.
    EXPECT_EQ(ScreenFit::FitOnScreens(QRect(5000, 5000, 155, 212), {}),
              QRect(5000, 5000, 155, 212));
}

} // namespace
