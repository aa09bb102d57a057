#pragma once

#include "topics/TopicRecord.h"
#include "topics/TopicTable.h"

#include <cstdint>
#include <filesystem>
#include <string>

// The topic data file (its layout: TopicRecord.h).

inline constexpr const char* TopicFileName = "postwarden.dat";

// What a load saw of the file besides its records.
struct TopicFileShape {
    bool Found = false;      // the file existed
    int32_t Count = 0;       // the record count in the header
    uint64_t BytesAfter = 0; // bytes after the last counted record (after
                             // the header when the count is 0 or less)
};

// Appends every complete record of the file to `Topics`. No file: nothing
// happens. A damaged file raises FileError naming the byte offset; the
// records read before the damage stay appended. `shape`, when given, is
// filled in as far as the file could be read.
//
// A stored text beyond `bounds` (longer than one page may be, or more than
// the texts may take in all, counted in file order) is passed over without
// being read: the topic loads without it, with LastLength 0, and its next
// check takes the page as it finds it. Only a file written by an older
// version, without these bounds, holds such texts.
void LoadTopics(TopicArray& Topics, const std::filesystem::path& file,
                TopicFileShape* shape = nullptr, StoredTextBounds bounds = {});

// Writes the whole table (both halves of a TopicFileWriter at once). The new
// content goes to a temporary file in the same folder, is flushed to the
// disk and then renamed over `file`, so a failed or interrupted save leaves
// the previous file as it was. When `file`
// is a symbolic link, its target is what gets replaced (in the target's own
// folder), and the link stays.
void SaveTopics(const TopicArray& Topics, const std::filesystem::path& file);

// `file` with every symbolic link on the way to it followed: the file the
// data really lives in. A path that is no link comes back as it is; a link
// that cannot be read, or a chain of links that loops, raises FileError.
std::filesystem::path FollowLinks(const std::filesystem::path& file);
