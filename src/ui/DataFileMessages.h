#pragma once

#include <filesystem>
#include <string>

class QWidget;
struct DataFileLoad;

// The message boxes about the topic data file. Each stays on top, since the
// main window does too.
class DataFileMessages {
public:
    // The one message at start about a damaged or unreadable file, or a
    // folder no save can be written to; nothing when all is well.
    static void ReportLoad(QWidget* parent, const DataFileLoad& load);
    // A save of `file` that failed. A save replaces the file only when
    // complete, so the box says what the disk really holds: the file as
    // last written, or no file at all. One such box at a time: while one is
    // open (the saves go on meanwhile, and a disk that fills and frees makes
    // them fail again and again) a further failure opens none, since the
    // open one tells it already. False then.
    static bool ReportFailedSave(QWidget* parent, const std::string& error,
                                 const std::filesystem::path& file);
};
