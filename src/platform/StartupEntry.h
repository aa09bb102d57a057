#pragma once

#include <QString>

// The entry that starts the program when the user logs in, named
// "Postwarden".
//
// It is the XDG autostart file $XDG_CONFIG_HOME/autostart/Postwarden.desktop;
// its folder is created when missing.
//
// Nothing here throws. When the entry cannot be written or removed (the
// autostart folder cannot be created or written) nothing is changed and the call reports false.
class StartupEntry {
public:
    // An empty `location` means the program's own entry (see above); tests
    // pass a file of their own.
    explicit StartupEntry(QString location = {});

    static QString DefaultLocation();
    const QString& Location() const { return Place; }

    // Makes `executable` (a full path) start at login, replacing an
    // earlier entry.
    bool Write(const QString& executable);
    // No entry is no error.
    bool Remove();
    bool Exists() const;

    // The full path of the running executable, as the system reports it;
    // for an installed program, the link <prefix>/bin/postwarden to it.
    static QString RunningExecutable();

    // The autostart file's Exec value for `executable`: one quoted argument
    // escaped by freedesktop.org's desktop entry rules, so no character of
    // the path can split it or expand to anything.
    static QString ExecValue(const QString& executable);

private:
    QString Place;
};
