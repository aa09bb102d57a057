/*
 * Turns a list of per-topic entries into one compact binary file and back, and pairs loaded
 * entries with the rows of a topic table. Emit writes each entry piece by piece while
 * StreamChecker sums it; Parse walks the same layout with Cursor and compares the sum computed by
 * Checker. The two sides must therefore agree on field order, widths, flags and check value.
 * Content that cannot be used is reported in the load's Note, while a failed write throws. After
 * loading, Attach matches entries to topics by KeyOf, so changing that function orphans the
 * entries already stored.
 */
#include "change/SeenTextFile.h"

#include "topics/ByteStream.h"
#include "topics/FileError.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <system_error>
#include <unordered_map>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::string_view Magic = "PWSEEN";
// Magic, version and entry count. The 6 is the length of Magic and is repeated where Parse steps
// over it, so these change together.
constexpr size_t HeaderBytes = 6 + 2 + 4;
// Bits of an entry's flags byte, telling which texts follow. Seen, current and options together
// give 1 + 2 = 3; options without a seen text give 2 + 4 = 6.
constexpr uint8_t HasCurrent = 1;
constexpr uint8_t HasOptions = 2;
constexpr uint8_t NoSeen = 4;

// A check value of bytes: FNV-1a's constants over 8-byte words, enough to
// catch a damaged or foreign entry.
class Checker {
public:
    // Each call closes with a tail, so adding "ab" and then "c" gives another value than adding
    // "abc" once. Thirteen bytes are mixed as one word and a tail of five.
    void Add(std::string_view bytes) {
        const size_t words = bytes.size() - bytes.size() % 8;
        AddWords(bytes.substr(0, words));
        AddTail(bytes.substr(words));
    }
    // Whole 8-byte words: the size is a multiple of 8.
    void AddWords(std::string_view bytes) {
        for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
            uint64_t word = 0;
            std::memcpy(&word, bytes.data() + i, 8);
            Mix(word);
        }
    }
    // The last 0 to 7 bytes, with their count.
    void AddTail(std::string_view rest) {
        // The count sits in the lowest byte and the bytes above it: "ab" gives 0x626102. This
        // tells "a" from "a" followed by a NUL, and seven bytes just fill the word.
        uint64_t tail = rest.size();
        for (size_t k = 0; k < rest.size(); ++k) {
            tail |= static_cast<uint64_t>(static_cast<unsigned char>(rest[k])) << (8 * (k + 1));
        }
        Mix(tail);
    }
    uint64_t Value() const { return hash; }

private:
    void Mix(uint64_t word) {
        hash ^= word;
        hash *= 0x100000001b3ULL;
        // Multiplying carries changes only towards higher bits; the shift brings them back down to
        // the low ones.
        hash ^= hash >> 29;
    }
    uint64_t hash = 0xcbf29ce484222325ULL;
};

// Low byte first, whatever the machine's order: 0x0102 in two bytes goes out as 02 01. Bits beyond
// the given width are dropped.
void PutLe(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// Reads from bytes in memory; every read checks what is left.
class Cursor {
public:
    explicit Cursor(std::string_view bytes) : bytes(bytes) {}
    size_t Left() const { return bytes.size() - at; }
    size_t At() const { return at; }
    // On failure neither the value nor the position changes. The size may be at most 8, the width
    // of the result.
    bool Get(uint64_t& value, int size) {
        if (Left() < static_cast<size_t>(size)) {
            return false;
        }
        value = 0;
        for (int i = 0; i < size; ++i) {
            value |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        }
        at += static_cast<size_t>(size);
        return true;
    }
    // A four-byte length, then that many bytes. The result is a view into the cursor's bytes and
    // lives only as long as they do. When the length is refused the position is already past it,
    // so reading cannot resume there.
    bool Text(std::string_view& text, size_t most = SeenTextFile::MaxTextBytes) {
        uint64_t size = 0;
        if (!Get(size, 4) || size > most || size > Left()) {
            return false;
        }
        text = bytes.substr(at, size);
        at += size;
        return true;
    }
    std::string_view Since(size_t from) const { return bytes.substr(from, at - from); }

private:
    std::string_view bytes;
    size_t at = 0;
};

} // namespace

std::filesystem::path SeenTextFile::Beside(const std::filesystem::path& dataFile) {
    std::filesystem::path side = dataFile;
    side.replace_extension(".seen");
    return side;
}

uint64_t SeenTextFile::KeyOf(const TopicTable& topic) {
    std::string fields;
    // The length before each field keeps the borders apart: name "ab" with description "c" differs
    // from "a" with "bc". Editing any of the three fields gives the topic a new key.
    for (const std::string* field : {&topic.Name, &topic.Description, &topic.Url}) {
        PutLe(fields, field->size(), 4);
        fields += *field;
    }
    Checker checker;
    checker.Add(fields);
    return checker.Value();
}

SeenTextLoad SeenTextFile::Parse(std::string_view bytes) {
    SeenTextLoad load;
    if (bytes.empty()) {
        return load;
    }
    Cursor cursor(bytes);
    uint64_t version = 0;
    uint64_t count = 0;
    if (bytes.size() < HeaderBytes || bytes.substr(0, Magic.size()) != Magic) {
        load.Note = "not a file of seen texts";
        return load;
    }
    // The size check above covers the whole header, so these three reads cannot fail and their
    // results are ignored.
    cursor.Get(version, 6); // passes over the magic
    cursor.Get(version, 2);
    cursor.Get(count, 4);
    if (version != Version && version != 1) {
        load.Note = version > Version ? "written by a newer version of the program"
                                      : "written by an older version of the program";
        return load;
    }
    if (count > MaxEntries) {
        load.Note = "names more topics than any table holds";
        return load;
    }
    for (uint64_t i = 0; i < count; ++i) {
        const size_t start = cursor.At();
        uint64_t key = 0;
        uint64_t position = 0;
        uint64_t forLength = 0;
        uint64_t flags = 0;
        std::string_view seen;
        std::string_view current;
        std::string_view options;
        // Version 1 has only the current-text flag. An unknown bit makes the entry count as
        // damaged, since it could announce data this reader would misplace.
        const uint64_t known = version == 1 ? HasCurrent : HasCurrent | HasOptions | NoSeen;
        // The operands run in file order and stop at the first failure; the flags must be read and
        // accepted before they decide which texts follow. An entry without a seen text must have a
        // zero length there and no current text.
        bool whole = cursor.Get(key, 8) && cursor.Get(position, 4) && cursor.Get(forLength, 4) &&
                     cursor.Get(flags, 1) && (flags & ~known) == 0 && cursor.Text(seen) &&
                     ((flags & NoSeen) == 0 || (seen.empty() && (flags & HasCurrent) == 0)) &&
                     ((flags & HasCurrent) == 0 || cursor.Text(current)) &&
                     ((flags & HasOptions) == 0 || cursor.Text(options, MaxOptionsBytes));
        uint64_t check = 0;
        if (whole) {
            Checker checker;
            // Covers everything from the key to the last text, but not the check value itself,
            // which is read only afterwards.
            checker.Add(cursor.Since(start));
            whole = cursor.Get(check, 8) && check == checker.Value();
        }
        // Entries vary in length, so after a bad one the start of the next is unknown. Reading
        // ends here and the entries before it are kept: a failure at i = 2 of 5 reads "damaged at
        // entry 3 of 5".
        if (!whole) {
            load.Note =
                "damaged at entry " + std::to_string(i + 1) + " of " + std::to_string(count);
            return load;
        }
        SeenTextEntry entry;
        entry.Key = key;
        entry.Position = static_cast<uint32_t>(position);
        // Back through 32 unsigned bits to the sign: -1 is stored as 0xFFFFFFFF and returns as -1.
        entry.ForLength = static_cast<int32_t>(static_cast<uint32_t>(forLength));
        // A null Seen means no text was stored, which is different from a stored empty text.
        if ((flags & NoSeen) == 0) {
            entry.Seen = std::make_shared<const std::string>(seen);
        }
        if ((flags & HasCurrent) != 0) {
            entry.Current = std::make_shared<const std::string>(current);
        }
        entry.Options = options;
        load.Entries.push_back(std::move(entry));
    }
    if (cursor.Left() != 0) {
        load.Note = "has bytes after its last entry";
    }
    return load;
}

SeenTextLoad SeenTextFile::Read(const std::filesystem::path& file) {
    SeenTextLoad load;
    std::error_code error;
    // A missing file gives no entries and no note, the same as an empty one.
    if (!std::filesystem::exists(file, error)) {
        return load;
    }
    const uintmax_t size = std::filesystem::file_size(file, error);
    if (error) {
        load.Note = "cannot be read: " + error.message();
        return load;
    }
    // Tested before the buffer is allocated, so that a huge file does not claim memory first.
    if (size > MaxFileBytes) {
        load.Note = "larger than any file of seen texts";
        return load;
    }
    std::ifstream stream(file, std::ios::binary);
    std::string bytes(static_cast<size_t>(size), '\0');
    // A file that shrank since its size was taken fails here too, because a short read sets the
    // stream's fail state.
    if (!stream || !stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        load.Note = "cannot be read";
        return load;
    }
    return Parse(bytes);
}

namespace {

// The same check value as Checker over the concatenation of the pieces
// given to Add: an entry is checked as it is written, never gathered first.
class StreamChecker {
public:
    void Add(std::string_view bytes) {
        if (bytes.empty()) {
            return;
        }
        // Completes the word left over from earlier pieces first. Pieces of 5 and 6 bytes: the
        // second gives 3 bytes to fill the word and leaves 3 waiting, just as 11 bytes at once
        // would.
        if (filled > 0) {
            const size_t take = std::min(bytes.size(), sizeof word - filled);
            std::memcpy(word + filled, bytes.data(), take);
            filled += take;
            bytes.remove_prefix(take);
            if (filled < sizeof word) {
                return;
            }
            whole.AddWords(std::string_view(word, sizeof word));
            filled = 0;
        }
        const size_t words = bytes.size() - bytes.size() % 8;
        whole.AddWords(bytes.substr(0, words));
        filled = bytes.size() - words;
        std::memcpy(word, bytes.data() + words, filled);
    }
    uint64_t Value() const {
        // Works on a copy, so the tail does not enter the running state and more pieces may still
        // be added.
        Checker last = whole;
        last.AddTail(std::string_view(word, filled));
        return last.Value();
    }

private:
    Checker whole; // over full words only
    char word[8] = {};
    size_t filled = 0;
};

// Hands the file's bytes for `entries` to `put` piece by piece: the texts
// go out as they are, never copied into one buffer.
// `entryAt(i)` gives entry i, as a reference or as a value dropped once
// it is written.
template <typename EntryAt, typename Put> void Emit(size_t count, EntryAt entryAt, Put put) {
    std::string head(Magic);
    PutLe(head, SeenTextFile::Version, 2);
    PutLe(head, count, 4);
    put(std::string_view(head));
    for (size_t i = 0; i < count; ++i) {
        // When entryAt returns a value, this reference keeps it alive until the end of the round,
        // which the views into its texts rely on.
        const SeenTextEntry& entry = entryAt(i);
        StreamChecker checker;
        const auto out = [&](std::string_view piece) {
            checker.Add(piece);
            put(piece);
        };
        std::string fields;
        PutLe(fields, entry.Key, 8);
        PutLe(fields, entry.Position, 4);
        PutLe(fields, static_cast<uint32_t>(entry.ForLength), 4);
        // A current text is written only beside a seen one, because Parse refuses the other
        // combination.
        const bool current = entry.Seen && entry.Current;
        // Options over the bound are left out; written, they would make Parse reject the entry and
        // stop there.
        const bool options =
            !entry.Options.empty() && entry.Options.size() <= SeenTextFile::MaxOptionsBytes;
        PutLe(fields,
              (current ? HasCurrent : 0) | (options ? HasOptions : 0) | (entry.Seen ? 0 : NoSeen),
              1);
        // The length is written even without a seen text, as zero, since the reader expects it in
        // every entry.
        const std::string_view seen = entry.Seen ? std::string_view(*entry.Seen) : "";
        PutLe(fields, seen.size(), 4);
        out(fields);
        out(seen);
        if (current) {
            fields.clear();
            PutLe(fields, entry.Current->size(), 4);
            out(fields);
            out(*entry.Current);
        }
        if (options) {
            fields.clear();
            PutLe(fields, entry.Options.size(), 4);
            out(fields);
            out(entry.Options);
        }
        fields.clear();
        PutLe(fields, checker.Value(), 8);
        // Goes straight to put: the check value is not part of what it checks.
        put(std::string_view(fields));
    }
}

} // namespace

std::string SeenTextFile::Format(const std::vector<SeenTextEntry>& entries) {
    std::string out;
    size_t size = HeaderBytes;
    for (const SeenTextEntry& entry : entries) {
        // The fixed fields take at most 8 + 4 + 4 + 1 + 4 + 4 + 4 + 8 = 37 bytes, so 41 suffices.
        // The sum only sizes the reservation.
        size += 41 + (entry.Seen ? entry.Seen->size() : 0) +
                (entry.Current ? entry.Current->size() : 0) + entry.Options.size();
    }
    out.reserve(size);
    Emit(
        entries.size(), [&](size_t i) -> const SeenTextEntry& { return entries[i]; },
        [&](std::string_view piece) { out += piece; });
    return out;
}

void SeenTextFile::Write(const std::filesystem::path& file,
                         const std::vector<SeenTextEntry>& entries,
                         const std::filesystem::path& like) {
    Write(
        file, entries.size(), [&](size_t i) { return entries[i]; }, like);
}

void SeenTextFile::Write(const std::filesystem::path& file, size_t count,
                         const std::function<SeenTextEntry(size_t)>& entryAt,
                         const std::filesystem::path& like) {
    // The temporary file lies in the target's folder, so the rename stays within one file system
    // and swaps old for new in one step.
    std::filesystem::path temp = file;
    temp += ".tmp";
    try {
        ByteWriter writer(temp);
        std::error_code statusError;
        const std::filesystem::file_status model = like.empty()
                                                       ? std::filesystem::file_status{}
                                                       : std::filesystem::status(like, statusError);
        // The mode is copied before any entry is written. Without a regular model file, or when
        // the change fails, the temporary file keeps the mode it was created with.
        if (std::filesystem::is_regular_file(model)) {
            std::error_code ignored;
            std::filesystem::permissions(temp, model.permissions(), ignored);
        }
        Emit(count, entryAt,
             [&](std::string_view piece) { writer.Write(piece.data(), piece.size()); });
        // Must come before the rename, so that only a completed file takes the final name.
        writer.Commit();
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        throw;
    }
    std::error_code error;
    std::filesystem::rename(temp, file, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        throw FileError(file, "cannot replace the file: " + error.message());
    }
    // On POSIX systems a rename survives a crash for certain only once the folder itself is
    // synced, hence after it.
    SyncFolder(file.parent_path());
}

std::vector<SeenTextEntry> SeenTextFile::Attach(const TopicArray& topics,
                                                std::vector<SeenTextEntry> entries) {
    // One slot per topic, at the topic's index; a topic without a match keeps a default entry.
    std::vector<SeenTextEntry> attached(topics.size());
    std::vector<bool> taken(topics.size(), false);
    std::vector<bool> used(entries.size(), false);
    std::vector<uint64_t> keys(topics.size());
    for (size_t i = 0; i < topics.size(); ++i) {
        keys[i] = KeyOf(topics[i]);
    }
    auto take = [&](size_t topic, size_t e) {
        // The entry is moved from below, so this mark must keep later passes from reading it.
        used[e] = true;
        SeenTextEntry entry = std::move(entries[e]);
        // The current text belongs to the length it was stored for; once the topic's last length
        // differs it is stale, while the seen text stays valid.
        if (entry.ForLength != topics[topic].LastLength) {
            entry.Current.reset();
        }
        entry.Position = static_cast<uint32_t>(topic);
        attached[topic] = std::move(entry);
        taken[topic] = true;
    };
    // First the entries written at the topic's own position, then any
    // other with its key (the table was changed by another copy).
    for (size_t e = 0; e < entries.size(); ++e) {
        const size_t at = entries[e].Position;
        // The range test comes first because the stored position may lie beyond a table that has
        // shrunk. Of two entries for one position the first wins; the other can still be matched
        // by key.
        if (at < topics.size() && !taken[at] && entries[e].Key == keys[at]) {
            take(at, e);
        }
    }
    std::unordered_map<uint64_t, std::vector<size_t>> byKey;
    for (size_t e = 0; e < entries.size(); ++e) {
        if (!used[e]) {
            byKey[entries[e].Key].push_back(e);
        }
    }
    for (size_t i = 0; i < topics.size(); ++i) {
        const auto found = byKey.find(keys[i]);
        if (taken[i] || found == byKey.end()) {
            continue;
        }
        // Topics with equal keys share this list and take its entries in file order, one each. If
        // topics 0 and 1 swapped places, both entries fail the first pass and are exchanged here,
        // with their positions updated by take.
        for (const size_t e : found->second) {
            if (!used[e]) {
                take(i, e);
                break;
            }
        }
    }
    return attached;
}
