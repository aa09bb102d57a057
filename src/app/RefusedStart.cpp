/*
 * Tells the user why a start was refused, first on standard error, so that the reason is out
 * whatever the display does, then in a modal box if one can be seen. Without an application object
 * the environment decides, because making a QApplication aborts the process when no platform can
 * be started. With one, its type and platform name decide.
 */
#include "app/RefusedStart.h"

#include "ui/Pictures.h"
#include "ui/RefusedStartBox.h"

#include <QApplication>
#include <QGuiApplication>

#include <cstdio>
#include <memory>

namespace {

// Platforms on which nobody could see or close a window.
bool Headless(const QString& platform) {
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

// Whether an application object made now would reach a screen.
bool DisplayAtHand() {
    if (Headless(qEnvironmentVariable("QT_QPA_PLATFORM"))) {
        return false;
    }
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int TellRefusedStart(int& argc, char** argv, const QString& reason, const QString& url) {
    std::fprintf(stderr, "postwarden: %s\n", qPrintable(reason));
    if (!url.isEmpty()) {
        std::fprintf(stderr, "postwarden: the address was not added: %s\n", qPrintable(url));
    }
    std::fflush(stderr);

    // Declared before the box, so the box is destroyed first. It stays empty when the caller's
    // application object is used.
    std::unique_ptr<QApplication> made;
    if (QCoreApplication::instance() == nullptr) {
        if (!DisplayAtHand()) {
            return 1;
        }
        made = std::make_unique<QApplication>(argc, argv);
        QGuiApplication::setDesktopFileName(QStringLiteral("postwarden"));
        QApplication::setWindowIcon(Pictures::ApplicationIcon());
    } else if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr ||
               Headless(QGuiApplication::platformName())) {
        return 1;
    }
    RefusedStartBox box(reason, url);
    box.exec();
    return 1;
}
