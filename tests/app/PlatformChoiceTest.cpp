// Which window system the program asks Qt for.
#include "app/PlatformChoice.h"

#include <gtest/gtest.h>

// Either Wayland sign, the socket name or the session type, is enough, but "xcb;wayland" also
// needs an X display. Qt tries the platforms in such a list from left to right.
TEST(PlatformChoice, XWaylandWhenThereAndTheUsersChoiceAlways) {
    struct Case {
        const char* what;
        const char* qpa;
        const char* waylandDisplay;
        const char* sessionType;
        const char* display;
        const char* expected;
    };
    // The row with "Wayland" in capitalised form pins down that the session type is matched
    // regardless of case.
    const Case cases[] = {
        {"X session", "", "", "x11", ":0", ""},
        {"Wayland with XWayland", "", "wayland-0", "wayland", ":0", "xcb;wayland"},
        {"Wayland socket only", "", "wayland-0", "", ":1", "xcb;wayland"},
        {"session type only", "", "", "Wayland", ":0", "xcb;wayland"},
        {"Wayland without XWayland", "", "wayland-0", "wayland", "", ""},
        {"the user's own choice stays", "wayland", "wayland-0", "wayland", ":0", ""},
        {"offscreen stays", "offscreen", "", "", "", ""},
        {"nothing at all", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(XcbPlatformChoice(c.qpa, c.waylandDisplay, c.sessionType, c.display),
                  QByteArray(c.expected));
    }
}
