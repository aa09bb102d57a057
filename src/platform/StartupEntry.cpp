#include "platform/StartupEntry.h"

#include "platform/ConfigFolder.h"
#include "platform/InstallLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString EntryName = QStringLiteral("Postwarden");

} // namespace

StartupEntry::StartupEntry(QString location)
    : Place(location.isEmpty() ? DefaultLocation() : std::move(location)) {}

QString StartupEntry::DefaultLocation() {
    return UserConfigFolder() + QStringLiteral("/autostart/Postwarden.desktop");
}

QString StartupEntry::ExecValue(const QString& executable) {
    // One quoted argument: inside the quotes '"', '`', '$' and '\' take a
    // backslash, and '%' is doubled so it names no field code.
    QString argument = QStringLiteral("\"");
    for (const QChar ch : executable) {
        if (ch == u'"' || ch == u'`' || ch == u'$' || ch == u'\\') {
            argument += u'\\';
        } else if (ch == u'%') {
            argument += u'%';
        }
        argument += ch;
    }
    argument += u'"';

    // The key file's own escapes for string values, undone before the
    // quoting: so a backslash in the path becomes four in the file.
    QString value;
    for (const QChar ch : argument) {
        if (ch == u'\\') {
            value += QStringLiteral("\\\\");
        } else if (ch == u'\n') {
            value += QStringLiteral("\\n");
        } else if (ch == u'\r') {
            value += QStringLiteral("\\r");
        } else if (ch == u'\t') {
            value += QStringLiteral("\\t");
        } else {
            value += ch;
        }
    }
    return value;
}

bool StartupEntry::Write(const QString& executable) {
    // Only a full path: anything else would start whatever the login
    // session's search path finds under that name.
    if (executable.isEmpty() || !QDir::isAbsolutePath(executable)) {
        return false;
    }
    if (!QDir().mkpath(QFileInfo(Place).absolutePath())) {
        return false;
    }
    // Written whole or not at all: a half-written entry could start
    // something else at the next login.
    QSaveFile file(Place);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const QByteArray content = "[Desktop Entry]\n"
                               "Type=Application\n"
                               "Name=" +
                               EntryName.toUtf8() + "\nExec=" + ExecValue(executable).toUtf8() +
                               "\n";
    if (file.write(content) != content.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool StartupEntry::Remove() {
    const QFileInfo file(Place);
    if (!file.exists() && !file.isSymLink()) {
        return true;
    }
    return QFile::remove(Place);
}

bool StartupEntry::Exists() const {
    return QFileInfo(Place).isFile();
}

QString StartupEntry::RunningExecutable() {
    QString program;
    if (QCoreApplication::instance() != nullptr) {
        program = QCoreApplication::applicationFilePath();
    } else {
        program = QString::fromStdString(InstallLayout::RunningProgram().string());
    }
    if (program.isEmpty()) {
        return {};
    }
    // An installed program starts at login by its public name, which a
    // later install keeps, not by its private folder.
    return QString::fromStdString(InstallLayout::Launcher(program.toStdString()).string());
}
