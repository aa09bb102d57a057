#include "platform/StartupEntry.h"

#include "platform/ConfigFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

namespace {

const QString EntryName = QStringLiteral("Postwarden");

#ifdef Q_OS_WIN
// The Run key is opened, never created: where it is missing or closed to
// us, the entry is left alone.
bool RunKeyOpens(const QString& runKey) {
    const qsizetype split = runKey.lastIndexOf(u'\\');
    QSettings parent(runKey.left(split), QSettings::NativeFormat);
    if (!parent.childGroups().contains(runKey.mid(split + 1), Qt::CaseInsensitive)) {
        return false;
    }
    QSettings run(runKey, QSettings::NativeFormat);
    return run.isWritable();
}
#endif

} // namespace

StartupEntry::StartupEntry(QString location)
    : Place(location.isEmpty() ? DefaultLocation() : std::move(location)) {}

QString StartupEntry::DefaultLocation() {
#ifdef Q_OS_WIN
    return QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");
#else
    return UserConfigFolder() + QStringLiteral("/autostart/Postwarden.desktop");
#endif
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
#ifdef Q_OS_WIN
    if (!RunKeyOpens(Place)) {
        return false;
    }
    QSettings run(Place, QSettings::NativeFormat);
    run.setValue(EntryName, QDir::toNativeSeparators(executable));
    run.sync();
    return run.status() == QSettings::NoError;
#else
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
#endif
}

bool StartupEntry::Remove() {
#ifdef Q_OS_WIN
    if (!RunKeyOpens(Place)) {
        return false;
    }
    QSettings run(Place, QSettings::NativeFormat);
    run.remove(EntryName);
    run.sync();
    return run.status() == QSettings::NoError;
#else
    const QFileInfo file(Place);
    if (!file.exists() && !file.isSymLink()) {
        return true;
    }
    return QFile::remove(Place);
#endif
}

bool StartupEntry::Exists() const {
#ifdef Q_OS_WIN
    QSettings run(Place, QSettings::NativeFormat);
    return run.contains(EntryName);
#else
    return QFileInfo(Place).isFile();
#endif
}

QString StartupEntry::RunningExecutable() {
    if (QCoreApplication::instance() != nullptr) {
        return QCoreApplication::applicationFilePath();
    }
#ifdef Q_OS_LINUX
    return QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
#else
    return {};
#endif
}
