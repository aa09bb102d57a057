#pragma once

#include "topics/TopicTable.h"

#include <cstddef>
#include <filesystem>
#include <string>

// The topic data file as start-up found it. A damaged file is not the end of
// the start: the complete records read before the damage are kept and shown,
// the damaged file is copied aside before anything can write over it, and
// the user is told once. A file that reads cleanly but holds bytes no record
// accounts for (a count of 0 or less with more behind the header, or bytes
// after the last record) counts as damaged too: one flipped bit in the count
// would otherwise cost every topic at the next save.
struct DataFileLoad {
    bool Damaged = false;         // the file could not be read as a whole, or was suspicious
    bool Unreadable = false;      // the file exists but could not be opened or read at all
    std::size_t Recovered = 0;    // complete records taken over from a damaged file
    std::filesystem::path KeptAs; // the copy of the damaged file; empty when none could be made
    std::string Error;            // what went wrong, for the message
    // Why no save can be written where the file lives (its folder is
    // missing or not writable); empty when it can. Saves are tried all the
    // same, as the folder may come right while the program runs.
    std::string NotWritable;

    // The table may go to the data file unless the file could not be read
    // at all, or was damaged and no copy of it could be kept: then the file
    // stays as the user had it.
    bool MayReplaceFile() const { return !Unreadable && (!Damaged || !KeptAs.empty()); }

    // LoadTopics into `Topics`, never throwing for a damaged or unreadable
    // file; the records read before the damage stay appended.
    static DataFileLoad Load(TopicArray& Topics, const std::filesystem::path& file);

    // Why the data file `file` cannot be saved in its folder (the folder of
    // the file a link leads to); empty when it can.
    static std::string WhyNotWritable(const std::filesystem::path& file);

    // The first free name for the damaged copy beside `file`:
    // "postwarden.dat.damaged", then "postwarden.dat.damaged.2", and so on.
    static std::filesystem::path DamagedCopyName(const std::filesystem::path& file);
};
