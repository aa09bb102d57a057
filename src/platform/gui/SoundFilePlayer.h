#pragma once

#include <QObject>
#include <QString>

class SoundStream;

// Plays one sound file at a time without waiting. Opening a file closes the
// one before and stops its sound. Every successful Open is answered by
// exactly one Finished signal, queued on the owner's thread: true when the
// sound played to its end, false when it could not be decoded or played.
class SoundFilePlayer : public QObject {
    Q_OBJECT
public:
    explicit SoundFilePlayer(QObject* parent = nullptr);
    ~SoundFilePlayer() override;

    // False, and nothing to wait for, when the path names no readable file
    // or the sound module cannot be loaded. Whether the content is a sound
    // shows only once playing starts.
    bool Open(const QString& fileName);
    // Starts the open file from its beginning and returns at once.
    void Play();
    // Stops and forgets the open file; its Finished signal never comes.
    void Close();

    bool IsOpen() const;
    QString FileName() const;

Q_SIGNALS:
    void Finished(bool played);

private:
    void Report(bool played);

    SoundStream* player = nullptr;
    QString fileName;
    // Tells answers for the current file from late ones of an earlier file.
    quint64 generation = 0;
    bool reported = false;
};
