/*
 * Checks how seen texts and options are stored beside the data file and handed back to their
 * topics. Entries go through Write and Read on disk, or Format and Parse in memory, and Attach
 * then matches the loaded ones to the current topic table. Two rules run through the tests: damage
 * costs only the entry it hits and those after it, and a topic gets an entry only if its key
 * matches. Tests that alter single bytes depend on the exact layout and must follow any change to
 * it.
 */
#include "change/SeenTextFile.h"
#include "support/TempDir.h"
#include "topics/FileError.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

std::shared_ptr<const std::string> Text(std::string text) {
    return std::make_shared<const std::string>(std::move(text));
}

// Topics made with the same name and address get the same key, which the twin cases use; the
// length is not part of it.
TopicTable Topic(std::string name, std::string url, int32_t lastLength = 10) {
    TopicTable topic;
    topic.Name = std::move(name);
    topic.Url = std::move(url);
    topic.LastLength = lastLength;
    return topic;
}

SeenTextEntry Entry(const TopicTable& topic, uint32_t position, std::string seen,
                    std::shared_ptr<const std::string> current = nullptr) {
    SeenTextEntry entry;
    entry.Key = SeenTextFile::KeyOf(topic);
    entry.Position = position;
    // Ties the entry to the topic's length at this moment; Attach drops the current text when the
    // topic later has another one.
    entry.ForLength = topic.LastLength;
    entry.Seen = Text(std::move(seen));
    entry.Current = std::move(current);
    return entry;
}

TEST(SeenTextFile, RoundTripBesideTheDataFile) {
    TempDir dir;
    const std::filesystem::path data = dir.Path() / "postwarden.dat";
    const std::filesystem::path side = SeenTextFile::Beside(data);
    // Only the extension differs, so the two files stay together in one folder.
    EXPECT_EQ(side, dir.Path() / "postwarden.seen");

    // No file yet: nothing, quietly.
    SeenTextLoad none = SeenTextFile::Read(side);
    EXPECT_TRUE(none.Entries.empty());
    EXPECT_EQ(none.Note, "");

    const TopicTable a = Topic("a", "http://a/");
    const TopicTable b = Topic("b", "http://b/");
    // One entry without a current text and one with it. The second seen text holds a zero byte,
    // hence the explicit length of 12: texts must be stored by length, not up to a terminator.
    const std::vector<SeenTextEntry> entries = {
        Entry(a, 0, "seen a\n"),
        Entry(b, 1, std::string("any \0 bytes\n", 12), Text("new b\n")),
    };
    SeenTextFile::Write(side, entries);
    EXPECT_FALSE(std::filesystem::exists(side.string() + ".tmp"));
    const SeenTextLoad load = SeenTextFile::Read(side);
    EXPECT_EQ(load.Note, "");
    ASSERT_EQ(load.Entries.size(), 2u);
    EXPECT_EQ(*load.Entries[0].Seen, "seen a\n");
    // A missing current text comes back as null, not as an empty string.
    EXPECT_EQ(load.Entries[0].Current, nullptr);
    EXPECT_EQ(*load.Entries[1].Seen, *entries[1].Seen);
    EXPECT_EQ(*load.Entries[1].Current, "new b\n");
    EXPECT_EQ(load.Entries[1].Key, SeenTextFile::KeyOf(b));
    EXPECT_EQ(load.Entries[1].Position, 1u);
    EXPECT_EQ(load.Entries[1].ForLength, 10);

    // A failed write leaves the file as it was.
    std::filesystem::create_directory(side.string() + ".tmp");
    // A directory stands at the temporary name, so the write fails there, before the real file is
    // touched.
    EXPECT_THROW(SeenTextFile::Write(side, {}), FileError);
    EXPECT_EQ(SeenTextFile::Read(side).Entries.size(), 2u);
}

TEST(SeenTextFile, DamagedFilesLoseOnlyWhatIsDamaged) {
    const TopicTable a = Topic("a", "http://a/");
    const std::string good =
        SeenTextFile::Format({Entry(a, 0, "first\n"), Entry(a, 1, "second\n", Text("x\n"))});
    // The offset of the second entry: a 12-byte header, 17 bytes up to and including the flags, 4
    // for the text's length, 6 for "first\n" and 8 that close the entry, 47 in all. Another text
    // in the first entry or another layout needs a new sum.
    const size_t secondEntry = 12 + 8 + 4 + 4 + 1 + 4 + 6 + 8;

    std::string flipped = good;
    // Byte 77 lies inside the second entry, so the first must still be read.
    flipped[secondEntry + 30] ^= 0x01;
    std::string future = good;
    // Byte 6 holds the format version. A newer one is refused as a whole, with a note of its own,
    // instead of being reported as damage.
    future[6] = 3;
    // The first version had no options; its files are read as they are.
    std::string older = good;
    older[6] = 1;
    std::string olderWithOptions = SeenTextFile::Format({Entry(a, 0, "first\n")});
    olderWithOptions[6] = 1;
    olderWithOptions[12 + 16] = 2; // the entry's flags: options follow
    std::string hugeLength = good;
    // 0x7f in the length's last byte asks for at least 127 bytes of text, in either byte order,
    // which is more than this small file has left.
    hugeLength[12 + 17 + 3] = '\x7f'; // the first seen text's length
    std::string trailing = good + "xyz";

    const struct {
        const char* what;
        std::string bytes;
        size_t entries;
        std::string note;
    } cases[] = {
        {"whole", good, 2, ""},
        {"empty file", "", 0, ""},
        {"truncated in the second entry", good.substr(0, good.size() - 5), 1,
         "damaged at entry 2 of 2"},
        {"truncated in the header", good.substr(0, 7), 0, "not a file of seen texts"},
        {"a flipped bit", flipped, 1, "damaged at entry 2 of 2"},
        {"from the future", future, 0, "written by a newer version of the program"},
        {"the first version", older, 2, ""},
        {"the first version with a later flag", olderWithOptions, 0, "damaged at entry 1 of 1"},
        {"a length past the end", hugeLength, 0, "damaged at entry 1 of 2"},
        {"foreign", "<html>not ours</html>", 0, "not a file of seen texts"},
        {"bytes after the end", trailing, 2, "has bytes after its last entry"},
    };
    // Count and note are checked together: the entries before the damage are kept, and the note
    // names the first bad one, counted from 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SeenTextLoad load = SeenTextFile::Parse(c.bytes);
        EXPECT_EQ(load.Entries.size(), c.entries);
        EXPECT_EQ(load.Note, c.note);
    }
}

TEST(SeenTextFile, OptionsTravelWithTheirTopicWithOrWithoutTexts) {
    TempDir dir;
    const std::filesystem::path side = dir.Path() / "postwarden.seen";
    const TopicTable a = Topic("a", "http://a/");
    const TopicTable b = Topic("b", "http://b/");
    const TopicTable c = Topic("c", "http://c/");
    SeenTextEntry withText = Entry(a, 0, "seen a\n", Text("now a\n"));
    withText.Options = "alert=added\n";
    // A topic that has rules but was never checked: no text at all.
    SeenTextEntry optionsOnly;
    // Seen and Current stay unset, so the file must be able to tell "no text" from an empty one.
    optionsOnly.Key = SeenTextFile::KeyOf(b);
    optionsOnly.Position = 1;
    optionsOnly.Options = "ignore-numbers=yes\ninterval=5\n";
    SeenTextFile::Write(side, {withText, optionsOnly, Entry(c, 2, "seen c\n")});

    const SeenTextLoad load = SeenTextFile::Read(side);
    EXPECT_EQ(load.Note, "");
    // Another copy of the program moved the topics around meanwhile.
    const std::vector<SeenTextEntry> attached = SeenTextFile::Attach({c, b, a}, load.Entries);
    // One result for each topic, in the table's order and not the file's, so b's entry without
    // texts is at index 1.
    ASSERT_EQ(attached.size(), 3u);
    EXPECT_EQ(*attached[0].Seen, "seen c\n");
    EXPECT_EQ(attached[0].Options, "");
    EXPECT_EQ(attached[1].Seen, nullptr);
    EXPECT_EQ(attached[1].Current, nullptr);
    EXPECT_EQ(attached[1].Options, "ignore-numbers=yes\ninterval=5\n");
    EXPECT_EQ(*attached[2].Seen, "seen a\n");
    EXPECT_EQ(*attached[2].Current, "now a\n");
    EXPECT_EQ(attached[2].Options, "alert=added\n");

    // A damaged options entry loses that entry and those after it, no more.
    std::string bytes = SeenTextFile::Format({withText, optionsOnly});
    // One bit near the end of the second entry. The first entry's options must survive it.
    bytes[bytes.size() - 12] ^= 0x20;
    const SeenTextLoad damaged = SeenTextFile::Parse(bytes);
    EXPECT_EQ(damaged.Note, "damaged at entry 2 of 2");
    ASSERT_EQ(damaged.Entries.size(), 1u);
    EXPECT_EQ(damaged.Entries[0].Options, "alert=added\n");
}

TEST(SeenTextFile, EntriesAttachOnlyToTheirOwnTopics) {
    const TopicTable a = Topic("a", "http://a/");
    const TopicTable b = Topic("b", "http://b/");
    const TopicTable c = Topic("c", "http://c/");
    // Same name and address as a, so the same key: only position and order can tell the two apart.
    const TopicTable twin = Topic("a", "http://a/");
    std::vector<SeenTextEntry> written = {Entry(a, 0, "A\n", Text("A2\n")), Entry(b, 1, "B\n"),
                                          Entry(c, 2, "C\n"), Entry(twin, 3, "twin\n")};

    // The table as written: each topic its own entry.
    {
        const auto attached = SeenTextFile::Attach({a, b, c, twin}, written);
        ASSERT_EQ(attached.size(), 4u);
        // All four positions still fit, so each twin gets the entry written at its own place.
        EXPECT_EQ(*attached[0].Seen, "A\n");
        EXPECT_EQ(*attached[0].Current, "A2\n");
        EXPECT_EQ(*attached[1].Seen, "B\n");
        EXPECT_EQ(*attached[3].Seen, "twin\n");
    }
    // An older data file: b is gone, c was renamed, a is behind, and a new
    // topic stands at b's place. Nobody gets another topic's text; a's
    // current text belongs to another LastLength and is dropped.
    {
        TopicTable renamed = c;
        // The name is part of the key, so after a renaming the old entry no longer matches.
        renamed.Name = "c renamed";
        TopicTable olderA = a;
        // The entry was written for length 10. The key still matches, so the seen text is kept,
        // but the current text is not.
        olderA.LastLength = 5;
        const TopicTable other = Topic("new", "http://new/");
        const auto attached = SeenTextFile::Attach({olderA, other, renamed}, written);
        ASSERT_EQ(attached.size(), 3u);
        ASSERT_TRUE(attached[0].Seen);
        EXPECT_EQ(*attached[0].Seen, "A\n");
        EXPECT_EQ(attached[0].Current, nullptr);
        // The topic stands at position 1, where b's entry was written; the position alone is not
        // enough without the key.
        EXPECT_FALSE(attached[1].Seen);
        EXPECT_FALSE(attached[2].Seen);
    }
    // Topics moved: found by key, twins in their order.
    {
        const auto attached = SeenTextFile::Attach({c, twin, a}, written);
        EXPECT_EQ(*attached[0].Seen, "C\n");
        // No entry at these positions has a fitting key, so the search goes by key. Equal keys are
        // served in file order: the first twin in the table gets "A", whichever it was before.
        EXPECT_EQ(*attached[1].Seen, "A\n");
        EXPECT_EQ(*attached[2].Seen, "twin\n");
        // The attached entry takes the topic's new place, 2, instead of the 3 it was written with.
        EXPECT_EQ(attached[2].Position, 2u);
    }
}

TEST(SeenTextFile, KeyTellsTopicsApart) {
    TopicTable base = Topic("ab", "c");
    TopicTable moved = Topic("a", "bc");
    TopicTable described = Topic("ab", "c");
    described.Description = "d";
    // Run together, both pairs read "abc"; the key has to mark where one field ends and the next
    // begins.
    EXPECT_NE(SeenTextFile::KeyOf(base), SeenTextFile::KeyOf(moved));
    EXPECT_NE(SeenTextFile::KeyOf(base), SeenTextFile::KeyOf(described));
    TopicTable sameFields = base;
    sameFields.LastText = "other";
    sameFields.State = tsNew;
    // Last text and state may change while the topic stays the same; if they counted, it would
    // lose its entry.
    EXPECT_EQ(SeenTextFile::KeyOf(base), SeenTextFile::KeyOf(sameFields));
}

} // namespace
