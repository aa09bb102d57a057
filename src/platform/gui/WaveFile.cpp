/*
 * Turns a RIFF WAVE file into a PcmClip. Read fetches the bytes, and Parse walks the chunks, takes
 * the format from one and returns at the first data chunk after it. Each failure leaves through
 * Refuse, which fills in the reason if the caller wants one.
 */
#include "platform/gui/WaveFile.h"

#include <QFile>

#include <cstdint>

namespace {

// The caller makes sure that at + width lies within the bytes. Starting from the last byte gives
// little-endian order: 44 AC 00 00 (hex) becomes 44100. The cast to uint8_t keeps bytes above 7F
// from being sign-extended.
uint32_t Le(const QByteArray& bytes, qsizetype at, int width) {
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | uint8_t(bytes[at + i]);
    return value;
}

std::optional<PcmClip> Refuse(QString* why, const QString& reason) {
    if (why)
        *why = reason;
    return std::nullopt;
}

} // namespace

std::optional<PcmClip> WaveFile::Parse(const QByteArray& bytes, QString* why) {
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return Refuse(why, QStringLiteral("not a RIFF WAVE file"));
    PcmClip clip;
    bool haveFormat = false;
    // Chunks follow one another, each an id, a length and the data, padded
    // to an even length; a length past the end of the file is refused.
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        // Held in 64 bits, so a length above 2147483647 stays positive and the check below catches
        // it.
        const qint64 length = Le(bytes, at + 4, 4);
        const qsizetype body = at + 8;
        if (length > bytes.size() - body)
            return Refuse(why, QStringLiteral("chunk \"%1\" runs past the end of the file")
                                   .arg(QString::fromLatin1(id)));
        if (id == "fmt ") {
            if (length < 16)
                return Refuse(why, QStringLiteral("format chunk too short"));
            const uint32_t tag = Le(bytes, body, 2);
            clip.Channels = int(Le(bytes, body + 2, 2));
            clip.SampleRate = int(Le(bytes, body + 4, 4));
            const uint32_t bits = Le(bytes, body + 14, 2);
            if (tag != 1 || bits != 16)
                return Refuse(why, QStringLiteral("not 16-bit PCM"));
            if (clip.Channels < 1 || clip.Channels > 2)
                return Refuse(why, QStringLiteral("%1 channels").arg(clip.Channels));
            // A rate too large for int turns negative in the cast and is refused here as well.
            if (clip.SampleRate < 1000 || clip.SampleRate > 192000)
                return Refuse(why, QStringLiteral("%1 samples per second").arg(clip.SampleRate));
            haveFormat = true;
        } else if (id == "data") {
            // The format must come first, as it gives the frame size. Its check for at least one
            // channel also rules out a division by zero below.
            if (!haveFormat)
                return Refuse(why, QStringLiteral("samples before the format"));
            const qsizetype frame = 2 * clip.Channels;
            // Cuts off an incomplete last frame: 10 bytes of stereo, at 4 per frame, keep 8.
            clip.Samples = bytes.mid(body, qsizetype(length) / frame * frame);
            if (clip.Samples.isEmpty())
                return Refuse(why, QStringLiteral("no samples"));
            return clip;
        }
        // An odd length has one pad byte that it does not count: a body at 20 with length 5 puts
        // the next chunk at 26.
        at = body + qsizetype(length) + (length & 1);
    }
    return Refuse(why, haveFormat ? QStringLiteral("no samples") : QStringLiteral("no format"));
}

std::optional<PcmClip> WaveFile::Read(const QString& fileName, QString* why) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return Refuse(why, QStringLiteral("%1: %2").arg(fileName, file.errorString()));
    const std::optional<PcmClip> clip = Parse(file.readAll(), why);
    // Parse knows no file name, so it is put before the reason here.
    if (!clip && why)
        *why = QStringLiteral("%1: %2").arg(fileName, *why);
    return clip;
}
