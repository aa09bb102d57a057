#pragma once

#include "platform/gui/SoundBackend.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Reads the WAV clips of the program's windows: RIFF WAVE files holding
// 16-bit PCM, one or two channels. Anything else is refused with the reason.
class WaveFile {
public:
    // The samples of `bytes`; nothing, with `why` set, when they are not
    // such a file.
    static std::optional<PcmClip> Parse(const QByteArray& bytes, QString* why = nullptr);
    // Parse of the file's content (a Qt resource path too).
    static std::optional<PcmClip> Read(const QString& fileName, QString* why = nullptr);
};
