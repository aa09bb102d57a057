#pragma once

#include "topics/TopicTable.h"

#include <cstddef>
#include <filesystem>
#include <string>

class QWidget;

// The topic data file as start-up found it. A damaged file is not the end of
// the start: the complete records read before the damage are kept and shown,
// the damaged file is copied aside before anything can write over it, and
// the user is told once.
struct DataFileLoad {
    bool Damaged = false;         // LoadTopics stopped with an error
    std::size_t Recovered = 0;    // complete records taken over from it
    std::filesystem::path KeptAs; // the copy of the damaged file; empty when none could be made
    std::string Error;            // what went wrong, for the message

    // Saving at exit may replace the data file unless it was damaged and no
    // copy of it could be kept: then the file stays as the user had it.
    bool MayReplaceFile() const { return !Damaged || !KeptAs.empty(); }

    // LoadTopics into `Topics`, never throwing for a damaged or unreadable
    // file; the records read before the damage stay appended.
    static DataFileLoad Load(TopicArray& Topics, const std::filesystem::path& file);

    // The first free name for the damaged copy beside `file`:
    // "postwarden.dat.damaged", then "postwarden.dat.damaged.2", and so on.
    static std::filesystem::path DamagedCopyName(const std::filesystem::path& file);

    // The one message box about a damaged file; nothing for a sound one.
    void Report(QWidget* parent) const;
};

// The message box for a save at exit that failed; the previous data file is
// still there, since a save replaces it only when complete.
void ReportFailedSave(QWidget* parent, const std::string& error);
