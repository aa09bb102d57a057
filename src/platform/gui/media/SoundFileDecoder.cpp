/*
 * Collects a decoder's buffers into one clip of a fixed sample format and hands it to the
 * callback. Start sets the decoder going, its signals then drive Take for each batch of buffers
 * and Finish for the end or an error. Whichever reaches Finish first gives the answer; `answered`
 * shuts out the rest.
 */
#include "platform/gui/media/SoundFileDecoder.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QAudioFormat>

SoundFileDecoder::SoundFileDecoder(std::function<void(std::optional<PcmClip>)> decoded)
    : decoded(std::move(decoded)), decoder(std::make_unique<QAudioDecoder>()) {
    clip.SampleRate = Rate;
    clip.Channels = Channels;
    // The framework converts and resamples to this.
    QAudioFormat format;
    format.setSampleFormat(QAudioFormat::Int16);
    format.setSampleRate(Rate);
    format.setChannelCount(Channels);
    decoder->setAudioFormat(format);
    QAudioDecoder* source = decoder.get();
    QObject::connect(source, &QAudioDecoder::bufferReady, source, [this] { Take(); });
    QObject::connect(source, &QAudioDecoder::finished, source, [this] { Finish(true); });
    QObject::connect(source, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), source,
                     [this](QAudioDecoder::Error) { Finish(false); });
}

// Defined here because the unique_ptr needs the complete QAudioDecoder to delete it, and the
// header only declares that class.
SoundFileDecoder::~SoundFileDecoder() = default;

void SoundFileDecoder::Start(const QUrl& file) {
    // Without a media back end the decoder would never answer.
    if (!decoder->isSupported()) {
        Finish(false);
        return;
    }
    decoder->setSource(file);
    decoder->start();
}

void SoundFileDecoder::Take() {
    while (!answered && decoder->bufferAvailable()) {
        const QAudioBuffer buffer = decoder->read();
        if (!buffer.isValid())
            continue;
        // The clip is already labelled with Rate and Channels, so samples in another format would
        // play wrongly.
        if (buffer.format() != decoder->audioFormat()) {
            Finish(false);
            return;
        }
        // With 10000 bytes of room, a buffer of 16384 gives only its first 10000.
        const qsizetype room = MaxBytes - clip.Samples.size();
        clip.Samples.append(buffer.constData<char>(), std::min(buffer.byteCount(), room));
        if (clip.Samples.size() >= MaxBytes) {
            // The rest of a long file is never decoded at all.
            decoder->stop();
            Finish(true);
        }
    }
}

void SoundFileDecoder::Finish(bool decodable) {
    if (answered)
        return;
    answered = true;
    if (!decodable) {
        clip.Samples.clear();
        decoded(std::nullopt);
        return;
    }
    decoded(std::move(clip));
}
