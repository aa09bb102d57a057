#pragma once

#include <QByteArray>

// On a Wayland session the program runs through XWayland when it is there:
// Wayland lets no program place its own window, keep it on top or snap it to
// the screen edges. A platform the user chose (QT_QPA_PLATFORM) is left alone.
// Call before the application object exists.
void PreferXcbOnWayland();

// The decision itself, from the environment's values: what QT_QPA_PLATFORM
// should become, or empty to leave it as it is.
QByteArray XcbPlatformChoice(const QByteArray& qpaPlatform, const QByteArray& waylandDisplay,
                             const QByteArray& sessionType, const QByteArray& display);
