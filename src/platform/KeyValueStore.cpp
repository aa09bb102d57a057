#include "platform/KeyValueStore.h"

#include "platform/ConfigFolder.h"
#include "platform/IniText.h"

#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace {

const QString HandOffName = QStringLiteral("IE_URL");

QSettings::Format StoreFormat() {
    return IniTextFormat();
}

// The stored name that `name` stands for: its exact spelling when stored,
// else the first spelling that differs only in letter case.
std::optional<QString> StoredName(const QStringList& stored, const QString& name) {
    if (stored.contains(name)) {
        return name;
    }
    for (const QString& candidate : stored) {
        if (candidate.compare(name, Qt::CaseInsensitive) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

} // namespace

KeyValueStore::KeyValueStore(QString location)
    : Place(location.isEmpty() ? DefaultLocation() : std::move(location)) {}

QString KeyValueStore::DefaultLocation() {
    return UserConfigFolder() + QStringLiteral("/Postwarden/Postwarden.conf");
}

bool KeyValueStore::Exists() const {
    const QFileInfo file(Place);
    return file.isFile() && file.isReadable();
}

std::optional<QString> KeyValueStore::Read(const QString& name) const {
    QSettings settings(Place, StoreFormat());
    if (settings.status() != QSettings::NoError) {
        return std::nullopt;
    }
    const std::optional<QString> stored = StoredName(settings.childKeys(), name);
    if (!stored) {
        return std::nullopt;
    }
    return IniValueText(settings.value(*stored));
}

bool KeyValueStore::Write(const Values& values) {
    QSettings settings(Place, StoreFormat());
    // A store that cannot be read would be replaced by the new values
    // alone; one that cannot be written must not keep them pending either,
    // or a later read in this process would report values never saved.
    if (settings.status() != QSettings::NoError || !settings.isWritable()) {
        return false;
    }
    for (const auto& [name, value] : values) {
        const QStringList stored = settings.childKeys();
        for (const QString& spelling : stored) {
            if (spelling != name && spelling.compare(name, Qt::CaseInsensitive) == 0) {
                settings.remove(spelling);
            }
        }
        settings.setValue(name, value);
    }
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool KeyValueStore::Write(const QString& name, const QString& value) {
    return Write(Values{{name, value}});
}

bool KeyValueStore::WriteHandOffUrl(const QString& url) {
    return Write(HandOffName, url);
}

std::optional<QString> KeyValueStore::ReadHandOffUrl() const {
    if (Exists()) {
        return Read(HandOffName).value_or(QString());
    }
    // The running instance opens the store creating it when missing; only a
    // store that can be neither opened nor created gives nothing.
    QSettings settings(Place, StoreFormat());
    if (settings.isWritable()) {
        return QString();
    }
    return std::nullopt;
}
