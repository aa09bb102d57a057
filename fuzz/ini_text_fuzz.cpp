// The settings file format on arbitrary bytes: reading never crashes, what
// was read writes and reads back the same (names, texts and the bytes of
// every value), and any text survives escaping exactly.
#include "platform/IniText.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

namespace {

QSettings::SettingsMap Parse(const QByteArray& bytes) {
    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    QSettings::SettingsMap map;
    if (!ReadIniFile(device, map)) {
        std::abort();
    }
    return map;
}

QByteArray Render(const QSettings::SettingsMap& map) {
    QBuffer device;
    device.open(QIODevice::WriteOnly);
    if (!WriteIniFile(device, map)) {
        std::abort();
    }
    return device.data();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const QSettings::SettingsMap first = Parse(bytes);
    const QByteArray written = Render(first);
    const QSettings::SettingsMap second = Parse(written);
    if (first.keys() != second.keys()) {
        std::abort();
    }
    for (auto it = first.cbegin(); it != first.cend(); ++it) {
        if (IniValueText(it.value()) != IniValueText(second.value(it.key()))) {
            std::abort();
        }
    }
    if (Render(second) != written) {
        std::abort();
    }

    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(data),
                                            static_cast<qsizetype>(size / 2));
    if (UnescapeIniValue(EscapeIniValue(text)) != text) {
        std::abort();
    }
    return 0;
}
