#pragma once

#include <QString>

class SoundBackend;

// Finds and loads the sound module (the media framework and the audio
// libraries behind SoundBackend) at the first sound, from beside the
// executable, where the build and the installation put it.
class SoundModule {
public:
    struct Result {
        SoundBackend* Backend = nullptr; // nullptr when it could not be loaded
        QString Error;                   // why not, naming the file
    };

    // The back end, loaded at the first call; nullptr when the module cannot
    // be loaded, and then the program goes on without sound. That failure is
    // reported once on the standard error stream, with the reason.
    static SoundBackend* Backend();
    // The outcome of Backend() so far; an empty error while it worked or
    // was not tried.
    static QString Error();
    // Loads the module from `file`; what Backend() does once.
    static Result Load(const QString& file);
    // The file Backend() loads.
    static QString FileName();
};
