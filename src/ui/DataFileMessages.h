#pragma once

#include <string>

class QWidget;
struct DataFileLoad;

// The message boxes about the topic data file. Each stays on top, since the
// main window does too.
class DataFileMessages {
public:
    // The one message about a damaged or unreadable file found at start;
    // nothing for a sound one.
    static void ReportLoad(QWidget* parent, const DataFileLoad& load);
    // A save that failed; the data file still holds what the previous good
    // save wrote, since a save replaces it only when complete. One such box
    // at a time: while one is open (the saves go on meanwhile, and a disk
    // that fills and frees makes them fail again and again) a further
    // failure opens none, since the open one tells it already. False then.
    static bool ReportFailedSave(QWidget* parent, const std::string& error);
};
