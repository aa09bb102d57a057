#include "platform/ConfigFolder.h"

#include "platform/HomeFolder.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

QString UserConfigFolder() {
    const QString fromEnvironment = QFile::decodeName(qgetenv("XDG_CONFIG_HOME"));
    // A relative value is invalid by the XDG rules and must be ignored.
    if (!fromEnvironment.isEmpty() && QDir::isAbsolutePath(fromEnvironment)) {
        return QDir::cleanPath(fromEnvironment);
    }
    return UserHomeFolder() + QStringLiteral("/.config");
}
