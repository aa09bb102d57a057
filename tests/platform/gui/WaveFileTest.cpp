// The window's clips are read from WAV files; anything that is not 16-bit
// PCM in one or two channels is refused with the reason, never read past
// its end.
#include "platform/gui/WaveFile.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds one RIFF chunk: a four-byte id, a little-endian length and the body. A claimed length of
// 0 or more goes into the header in place of the real one, so 1000 over a body of 8 bytes gives a
// chunk that runs past the end.
QByteArray Chunk(const char* id, const QByteArray& body, qint64 claimed = -1) {
    QByteArray chunk(id, 4);
    char length[4];
    qToLittleEndian<quint32>(quint32(claimed < 0 ? body.size() : claimed), length);
    chunk.append(length, 4).append(body);
    // RIFF chunks take an even number of bytes. The padding byte is not counted in the length:
    // "odd" is stored with length 3 but fills 4 bytes.
    if (body.size() % 2)
        chunk.append('\0');
    return chunk;
}

// Lays out the 16 bytes of a PCM format chunk. Two channels at 22050 Hz with 16 bits give 22050 *
// 2 * 16 / 8 = 88200 bytes per second and 4 bytes per frame.
QByteArray Format(int tag, int channels, int rate, int bits) {
    QByteArray body(16, '\0');
    qToLittleEndian<quint16>(quint16(tag), body.data());
    qToLittleEndian<quint16>(quint16(channels), body.data() + 2);
    qToLittleEndian<quint32>(quint32(rate), body.data() + 4);
    qToLittleEndian<quint32>(quint32(rate * channels * bits / 8), body.data() + 8);
    qToLittleEndian<quint16>(quint16(channels * bits / 8), body.data() + 12);
    qToLittleEndian<quint16>(quint16(bits), body.data() + 14);
    return body;
}

// The RIFF length stays zero, and the reading test below still expects a clip, so parsing must not
// depend on that field.
QByteArray Wave(const QByteArray& chunks) {
    return QByteArray("RIFF") + QByteArray(4, '\0') + "WAVE" + chunks;
}

TEST(WaveFileTest, ReadsPcmAndSkipsOtherChunks) {
    const QByteArray samples("\x01\x00\x02\x00\x03\x00\x04\x00", 8);
    // The LIST chunk has an odd length on purpose: a parser that forgot the padding byte would
    // look for the data chunk one byte too early. The 8 bytes of samples make 2 frames of 2
    // channels with 2 bytes each.
    const auto clip = WaveFile::Parse(Wave(Chunk("fmt ", Format(1, 2, 22050, 16)) +
                                           Chunk("LIST", "odd") + Chunk("data", samples)));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->SampleRate, 22050);
    EXPECT_EQ(clip->Channels, 2);
    EXPECT_EQ(clip->Samples, samples);
    EXPECT_EQ(clip->FrameCount(), 2);
}

TEST(WaveFileTest, RefusesWhatItCannotPlayWithTheReason) {
    const QByteArray pcm = Chunk("fmt ", Format(1, 1, 22050, 16));
    const QByteArray samples = Chunk("data", QByteArray(8, '\1'));
    // The last field is only a part of the expected reason, so the wording around it may change.
    const struct {
        const char* what;
        QByteArray bytes;
        const char* says;
    } cases[] = {
        {"empty", {}, "not a RIFF WAVE file"},
        {"another RIFF kind", QByteArray("RIFF\0\0\0\0AVI ", 12) + pcm + samples, "not a RIFF"},
        {"8-bit samples", Wave(Chunk("fmt ", Format(1, 1, 22050, 8)) + samples), "not 16-bit PCM"},
        {"compressed", Wave(Chunk("fmt ", Format(2, 1, 22050, 16)) + samples), "not 16-bit PCM"},
        {"six channels", Wave(Chunk("fmt ", Format(1, 6, 22050, 16)) + samples), "6 channels"},
        {"no rate", Wave(Chunk("fmt ", Format(1, 1, 0, 16)) + samples), "0 samples per second"},
        {"short format", Wave(Chunk("fmt ", QByteArray(10, '\0')) + samples), "too short"},
        {"samples first", Wave(samples + pcm), "samples before the format"},
        {"no samples", Wave(pcm), "no samples"},
        {"empty samples", Wave(pcm + Chunk("data", {})), "no samples"},
        {"chunk past the end", Wave(pcm + Chunk("data", QByteArray(8, '\1'), 1000)),
         "runs past the end"},
        {"no format", Wave(Chunk("LIST", "ab")), "no format"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QString why;
        EXPECT_FALSE(WaveFile::Parse(c.bytes, &why));
        EXPECT_NE(why.toStdString().find(c.says), std::string::npos) << why.toStdString();
    }
}

TEST(WaveFileTest, AFileThatCannotBeReadIsNamed) {
    QString why;
    EXPECT_FALSE(WaveFile::Read(QStringLiteral("/nonexistent/clip.wav"), &why));
    // The reason begins with the path, then a colon and a space; the text after that is left open
    // here.
    EXPECT_TRUE(why.startsWith(QStringLiteral("/nonexistent/clip.wav: "))) << why.toStdString();
}

} // namespace
