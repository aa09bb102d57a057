#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>
#include <filesystem>
#include <optional>

// The options every Linux program answers: "--help" (or "-h") and
// "--version", each as the one argument. They are answered before anything
// else, so they need neither a display nor a running instance. Any other
// single argument stays the URL to offer as a topic.
class CommandLineOptions {
public:
    // With an option among `arguments` (the program's name excluded), prints
    // its answer to `out` and gives the exit code; otherwise nothing.
    static std::optional<int> Answer(const QStringList& arguments, std::FILE* out);

    // The text of "--help"; `dataFile` is where this program keeps its topics.
    static QString HelpText(const std::filesystem::path& dataFile);
    static QString VersionText();
};
