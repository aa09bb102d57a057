#pragma once

#include "topics/TopicTable.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// What one topic's user last saw, as kept in the side file.
struct SeenTextEntry {
    // SeenTextFile::KeyOf the topic it belongs to.
    uint64_t Key = 0;
    // The topic's position when it was written; tells apart topics with
    // the same key.
    uint32_t Position = 0;
    // The topic's LastLength when its current text was made: a data file
    // that says otherwise is not of the same moment, and its current text
    // is not taken.
    int32_t ForLength = 0;
    // The readable text as the user last saw it; null when the topic has
    // none yet (the entry keeps only its options).
    std::shared_ptr<const std::string> Seen;
    // The readable text of the topic's latest change when it differs from
    // Seen (the topic is new); null otherwise.
    std::shared_ptr<const std::string> Current;
    // What the user set for the topic, in TopicOptions' text form; empty
    // when nothing.
    std::string Options;
};

struct SeenTextLoad {
    std::vector<SeenTextEntry> Entries;
    // Empty when the file was read whole (or there was none); otherwise
    // what was wrong with it, for the log. What it held beyond the entries
    // read is lost: only the "what changed" of those topics.
    std::string Note;
};

// The side file beside the data file ("postwarden.seen" beside
// "postwarden.dat") that keeps, per topic, the readable text the user last
// saw and that of its latest change. The data file and its format stay as
// they are; a program that reads only the data file loses nothing.
//
// Layout, little-endian: "PWSEEN", a 2-byte version, a 4-byte entry count;
// then per entry its key (8 bytes), position (4), ForLength (4), a flags
// byte, the seen text (4-byte length, bytes),
// the current text (the same, when flagged), the topic's options (the same,
// when flagged), and an 8-byte check of the entry's bytes. Flags: 1 a
// current text follows, 2 options follow, 4 there is no seen text (its
// length is 0 then). Version 1 had neither options nor flag 4; it is still
// read. Reading takes nothing on trust: every length is bounded
// by the bytes left and by the bounds below, and an entry whose check does
// not match ends the reading.
class SeenTextFile {
public:
    static constexpr uint16_t Version = 2;
    // Options are short: one line per field.
    static constexpr size_t MaxOptionsBytes = 16 << 10;
    static constexpr size_t MaxEntries = 100000;
    // Each text is a readable text, bounded like one.
    static constexpr size_t MaxTextBytes = size_t{8} << 20;
    // The file is never read past this size (two texts per topic within
    // the topics' own bound of MaxKeptTextBytes, and some room).
    static constexpr size_t MaxFileBytes = 2 * MaxKeptTextBytes + (size_t{16} << 20);

    // The side file of a data file: same folder, same name, ".seen".
    static std::filesystem::path Beside(const std::filesystem::path& dataFile);

    // A topic's key: a check value of its name, description and address.
    static uint64_t KeyOf(const TopicTable& topic);

    // Reads the file; no file is no entries and no note. Never throws but
    // std::bad_alloc.
    static SeenTextLoad Read(const std::filesystem::path& file);
    static SeenTextLoad Parse(std::string_view bytes);

    // The file's bytes for these entries.
    static std::string Format(const std::vector<SeenTextEntry>& entries);
    // Writes the file whole or not at all: a temporary file beside it,
    // flushed to the disk, then renamed over it. It gets the permissions
    // of `like` (the data file) when that exists. Raises FileError.
    static void Write(const std::filesystem::path& file, const std::vector<SeenTextEntry>& entries,
                      const std::filesystem::path& like = {});
    // The same for `count` entries that `entryAt` makes one at a time, in
    // order; each is dropped once written, so their texts never all sit in
    // memory at once.
    static void Write(const std::filesystem::path& file, size_t count,
                      const std::function<SeenTextEntry(size_t)>& entryAt,
                      const std::filesystem::path& like = {});

    // Matches entries to the topics they belong to: for each topic the
    // entry with its key, the one written at its position first. Entries
    // of topics that are gone are left out, and a current text made for
    // another LastLength is dropped (the seen one stays).
    static std::vector<SeenTextEntry> Attach(const TopicArray& topics,
                                             std::vector<SeenTextEntry> entries);
};
