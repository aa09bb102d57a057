/*
 * Loads the sound module once per process and keeps the outcome, good or bad, in one shared
 * record. Backend makes the attempt through Load, and Error only reads what was recorded. Both
 * hold the same mutex, while Load itself touches no shared state.
 */
#include "platform/gui/SoundModule.h"

#include "platform/gui/SoundBackend.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>

#include <cstdio>

namespace {

struct Loaded {
    SoundModule::Result result;
    bool tried = false;
};

Loaded& State() {
    static Loaded loaded;
    return loaded;
}

QMutex& Lock() {
    static QMutex mutex;
    return mutex;
}

} // namespace

QString SoundModule::FileName() {
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("postwarden-sound.so"));
}

SoundModule::Result SoundModule::Load(const QString& file) {
    Result result;
    if (!QFileInfo::exists(file)) {
        result.Error = QStringLiteral("%1: no such file").arg(file);
        return result;
    }
    // Never unloaded: the objects it makes live until the process ends.
    QLibrary library(file);
    // The hint must be set before load() to take effect.
    library.setLoadHints(QLibrary::PreventUnloadHint);
    if (!library.load()) {
        result.Error = library.errorString();
        return result;
    }
    const auto entry = reinterpret_cast<SoundBackendEntry>(library.resolve(SoundBackendEntryName));
    if (!entry) {
        result.Error = QStringLiteral("%1 is not the sound module: it has no %2")
                           .arg(file, QString::fromLatin1(SoundBackendEntryName));
        return result;
    }
    result.Backend = entry();
    if (!result.Backend)
        result.Error = QStringLiteral("%1 made no sound back end").arg(file);
    return result;
}

SoundBackend* SoundModule::Backend() {
    // Held during the whole load, so other threads wait for the outcome. The mutex is not
    // recursive: code run by Load must not call Backend or Error.
    QMutexLocker locker(&Lock());
    Loaded& loaded = State();
    if (!loaded.tried) {
        // Set whatever the outcome, so a failed load is neither repeated nor reported again.
        loaded.tried = true;
        loaded.result = Load(FileName());
        if (!loaded.result.Backend) {
            std::fprintf(stderr, "postwarden: playing no sound: %s\n",
                         qPrintable(loaded.result.Error));
        }
    }
    return loaded.result.Backend;
}

QString SoundModule::Error() {
    // Copied out under the lock; asking for the error never triggers a load.
    QMutexLocker locker(&Lock());
    return State().result.Error;
}
