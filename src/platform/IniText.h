#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QMetaType>
#include <QSettings>
#include <QString>

#include <optional>

// The INI file format of the settings store, as a QSettings custom format.
//
// Layout and escaping are those of Qt's own INI format ([General] for the
// top level, "\n", "\x41", quotes around text with ',', ';' or '='), so either
// reads the other's text values. Unlike Qt's format every value is one piece
// of text: a comma never splits it into a list and a leading "@" names no
// type, so a hand-edited value reads back exactly as it stands.

// A value as it stood in the file. Values the program never writes are kept
// byte for byte, so a save gives back what other writers put there.
struct IniRawValue {
    QByteArray Bytes;
};
Q_DECLARE_METATYPE(IniRawValue)

// Value text to file bytes and back. UnescapeIniValue(EscapeIniValue(t)) == t
// for any text t, control characters and lone surrogates included.
QByteArray EscapeIniValue(const QString& text);
QString UnescapeIniValue(QByteArrayView raw);

// The text of a value that QSettings holds for this format: a value read
// from the file or a string written since. Anything else is no text.
std::optional<QString> IniValueText(const QVariant& value);

// Reading never fails on content: a damaged file yields what can be read.
bool ReadIniFile(QIODevice& device, QSettings::SettingsMap& map);
bool WriteIniFile(QIODevice& device, const QSettings::SettingsMap& map);

// The format registered with QSettings (case-sensitive names; the store
// matches names without regard to case itself).
QSettings::Format IniTextFormat();
