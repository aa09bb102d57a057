#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <vector>

// Named text values shared by every start of the program: the settings and
// the URL that a second start hands to the running one.
//
// The store is one INI file per user,
// $XDG_CONFIG_HOME/Postwarden/Postwarden.conf, values in [General]. The file
// is the key: no file, no key.
//
// Names match without regard to letter case, and a write replaces every
// spelling of its name. Values the program does not know stay as they are.
// Every call reads the store afresh, so it sees what another process wrote,
// and every write merges with the store's current content.
//
// Nothing here throws: a failed write reports false and changes nothing.
//
// The file is this class's own: nothing else in the process may open it
// with QSettings, since QSettings shares one parsed copy of a file between
// all its objects and formats.
class KeyValueStore {
public:
    using Values = std::vector<std::pair<QString, QString>>;

    // An empty `location` means the program's own store (see above); tests
    // pass a file of their own.
    explicit KeyValueStore(QString location = {});

    static QString DefaultLocation();
    const QString& Location() const { return Place; }

    // True when the store is there and readable.
    bool Exists() const;

    // The value's text; nothing when there is no such value or when it is
    // no text.
    std::optional<QString> Read(const QString& name) const;

    // Writes the values in one go, creating the store when it is missing.
    bool Write(const Values& values);
    bool Write(const QString& name, const QString& value);

    // The hand-off from a second start: it writes the URL ...
    bool WriteHandOffUrl(const QString& url);
    // ... and the running instance reads it: empty when there is none,
    // nothing when the store can be neither opened nor created.
    std::optional<QString> ReadHandOffUrl() const;

private:
    QString Place;
};
