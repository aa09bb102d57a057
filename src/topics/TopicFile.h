#pragma once

#include "topics/TopicTable.h"

#include <filesystem>

// The topic data file: a 24-byte header ("3.0", seven spaces, ten spaces,
// the record count) and one variable-length record per topic. All numbers
// are little-endian 32-bit; strings are length-prefixed raw bytes.

inline constexpr const char* TopicFileName = "postwarden.dat";

// Appends every complete record of the file to `Topics`. No file: nothing
// happens. A damaged file raises FileError naming the byte offset; the
// records read before the damage stay appended.
void LoadTopics(TopicArray& Topics, const std::filesystem::path& file);

// Writes the whole table. The new content goes to a temporary file in the
// same folder, is flushed to the disk and then renamed over `file`, so a
// failed or interrupted save leaves the previous file as it was.
void SaveTopics(const TopicArray& Topics, const std::filesystem::path& file);
