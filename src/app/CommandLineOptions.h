#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>
#include <filesystem>
#include <optional>

// The options every Linux program answers: "--help" (or "-h") and
// "--version", each as the one argument. They are answered before anything
// else, so they need neither a display nor a running instance. Any other
// single argument stays the URL to offer as a topic. "--export FILE" and
// "--import FILE" move topics to and from a topics file.
class CommandLineOptions {
public:
    // "--export FILE" or "--import FILE" as the two arguments; the file
    // made absolute against the current folder, so that a running instance
    // elsewhere finds it.
    struct TopicsFile {
        bool Export = false;
        QString File;
    };
    // The request among `arguments`; nothing when they are none. `error`
    // tells an option given without its file (or with more than one).
    static std::optional<TopicsFile> TopicsFileRequest(const QStringList& arguments,
                                                       QString& error);

    // With an option among `arguments` (the program's name excluded), prints
    // its answer to `out` and gives the exit code; otherwise nothing.
    static std::optional<int> Answer(const QStringList& arguments, std::FILE* out);

    // The text of "--help"; `dataFile` is where this program keeps its topics.
    static QString HelpText(const std::filesystem::path& dataFile);
    static QString VersionText();
};
