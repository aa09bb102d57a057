#include "app/PlatformChoice.h"

#include <QtGlobal>

QByteArray XcbPlatformChoice(const QByteArray& qpaPlatform, const QByteArray& waylandDisplay,
                             const QByteArray& sessionType, const QByteArray& display) {
    if (!qpaPlatform.isEmpty()) {
        return {};
    }
    const bool wayland = !waylandDisplay.isEmpty() || sessionType.toLower() == "wayland";
    if (!wayland || display.isEmpty()) {
        return {}; // an X session, or Wayland without XWayland
    }
    // Wayland stays as the fallback should the X server not answer.
    return QByteArrayLiteral("xcb;wayland");
}

void PreferXcbOnWayland() {
    const QByteArray choice =
        XcbPlatformChoice(qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY"),
                          qgetenv("XDG_SESSION_TYPE"), qgetenv("DISPLAY"));
    if (!choice.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", choice);
    }
}
