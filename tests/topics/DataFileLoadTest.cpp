// A damaged topic file at start: what was read is kept and the file is
// copied aside before anything can write over it.
#include "topics/DataFileLoad.h"
#include "support/TempDir.h"
#include "topics/TopicFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include <sys/resource.h>

namespace {

// Every text of a topic carries the topic's own name, so a check on topics[1] can tell the second
// record from its neighbours.
TopicArray ThreeTopics() {
    TopicArray topics;
    for (const char* name : {"first", "second", "third"}) {
        AddLoadedTopic(topics, {.Name = name,
                                .Description = std::string("about ") + name,
                                .Url = std::string("http://") + name + ".example/",
                                .State = tsNew,
                                .Flag = 1,
                                .LastLength = 17,
                                .Countdown = 5,
                                .LastText = std::string("text of ") + name});
    }
    return topics;
}

// A data file cut inside its third record.
std::string CutInThirdRecord(const TempDir& dir) {
    // The whole file is saved under a name of its own and removed again, so that the folder holds
    // only what the test itself puts there.
    const auto sound = dir / "sound.dat";
    SaveTopics(ThreeTopics(), sound);
    const std::string bytes = ReadFileBytes(sound);
    std::filesystem::remove(sound);
    // The last 10 bytes lie in the third record: the two before it stay whole, hence the 2
    // recovered records the tests expect.
    return bytes.substr(0, bytes.size() - 10);
}

} // namespace

TEST(DataFileLoad, DamagedFileKeepsItsCompleteRecordsAndACopy) {
    TempDir dir;
    const auto file = dir / "postwarden.dat";
    const std::string damaged = CutInThirdRecord(dir);
    WriteFileBytes(file, damaged);

    TopicArray topics;
    const DataFileLoad load = DataFileLoad::Load(topics, file);
    EXPECT_TRUE(load.Damaged);
    EXPECT_EQ(load.Recovered, 2u);
    ASSERT_EQ(topics.size(), 2u);
    EXPECT_EQ(topics[1].Name, "second");
    EXPECT_EQ(topics[1].LastText, "text of second");
    EXPECT_EQ(load.KeptAs, dir / "postwarden.dat.damaged");
    EXPECT_EQ(ReadFileBytes(load.KeptAs), damaged);
    EXPECT_EQ(ReadFileBytes(file), damaged) << "the original stays until the save at exit";
    // The file may be replaced because its damaged bytes now also exist in the copy. The test with
    // the failed copy expects the opposite for the same damage.
    EXPECT_TRUE(load.MayReplaceFile());
    EXPECT_NE(load.Error.find("postwarden.dat"), std::string::npos);
}

TEST(DataFileLoad, EarlierCopiesAreNeverOverwritten) {
    TempDir dir;
    const auto file = dir / "postwarden.dat";
    WriteFileBytes(file, CutInThirdRecord(dir));
    WriteFileBytes(dir / "postwarden.dat.damaged", "older copy");
    WriteFileBytes(dir / "postwarden.dat.damaged.2", "oldest copy");

    TopicArray topics;
    const DataFileLoad load = DataFileLoad::Load(topics, file);
    // The unnumbered name is taken and so is .2, so the copy goes to .3. The numbers start at 2,
    // as the unnumbered copy counts as the first.
    EXPECT_EQ(load.KeptAs, dir / "postwarden.dat.damaged.3");
    EXPECT_EQ(ReadFileBytes(dir / "postwarden.dat.damaged"), "older copy");
    EXPECT_EQ(ReadFileBytes(dir / "postwarden.dat.damaged.2"), "oldest copy");
    EXPECT_EQ(ReadFileBytes(load.KeptAs), ReadFileBytes(file));
}

TEST(DataFileLoad, SoundOrMissingFileIsNoDamage) {
    TempDir dir;
    const auto file = dir / "postwarden.dat";
    TopicArray topics;
    DataFileLoad load = DataFileLoad::Load(topics, file);
    EXPECT_FALSE(load.Damaged);
    EXPECT_TRUE(topics.empty());

    SaveTopics(ThreeTopics(), file);
    // The array is still empty here, as loading the missing file added nothing, so the 3 topics
    // below come from this load alone.
    load = DataFileLoad::Load(topics, file);
    EXPECT_FALSE(load.Damaged);
    EXPECT_EQ(topics.size(), 3u);
    EXPECT_TRUE(load.KeptAs.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "postwarden.dat.damaged"));
    EXPECT_TRUE(load.MayReplaceFile());
}

TEST(DataFileLoad, UnreadableFileIsSaidSoAndNeverReplaced) {
    TempDir dir;
    const auto file = dir / "postwarden.dat";
    std::filesystem::create_directory(file); // cannot be opened as a file, even by root
    TopicArray topics;
    const DataFileLoad load = DataFileLoad::Load(topics, file);
    EXPECT_TRUE(load.Unreadable);
    EXPECT_TRUE(topics.empty());
    EXPECT_FALSE(load.MayReplaceFile());
    EXPECT_NE(load.Error.find("cannot be read"), std::string::npos) << load.Error;
    // glibc words an errno of 0 as "Success", so that word in the message would mean that the real
    // reason was lost.
    EXPECT_EQ(load.Error.find("Success"), std::string::npos) << load.Error;
    EXPECT_FALSE(std::filesystem::exists(dir / "postwarden.dat.damaged"));
}

TEST(DataFileLoad, DamagedFileThatCannotBeCopiedIsNeverReplaced) {
    TempDir dir;
    const auto file = dir / "postwarden.dat";
    const std::string damaged = CutInThirdRecord(dir);
    WriteFileBytes(file, damaged);
    // A file size limit makes the copy fail part way, as a full disk does.
    std::signal(SIGXFSZ, SIG_IGN);
    // A write past this limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write fails with EFBIG instead, and the load can report it.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered, so the old value can be set again without privileges. Half
    // the damaged size lets the copy begin but not finish, while reading the existing file is not
    // affected.
    small.rlim_cur = damaged.size() / 2;
    setrlimit(RLIMIT_FSIZE, &small);
    TopicArray topics;
    const DataFileLoad load = DataFileLoad::Load(topics, file);
    // Restored before the checks, so that nothing written after the load, such as test output sent
    // to a file, runs into the limit.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_TRUE(load.Damaged);
    EXPECT_EQ(load.Recovered, 2u);
    EXPECT_TRUE(load.KeptAs.empty());
    EXPECT_FALSE(load.MayReplaceFile());
    EXPECT_NE(load.Error.find("could not be copied: "), std::string::npos) << load.Error;
    EXPECT_FALSE(std::filesystem::exists(dir / "postwarden.dat.damaged")) << "no half copy";
}

// Files that read without an error yet hold bytes no record accounts for.
// The records load as ever, and the file is kept aside like a damaged one.
TEST(DataFileLoad, CountThatLeavesBytesUnreadIsSuspicious) {
    TempDir dir;
    const auto sound = dir / "sound.dat";
    SaveTopics(ThreeTopics(), sound);
    const std::string bytes = ReadFileBytes(sound);
    // Gives a copy of the whole file with another record count, which is held in the 4 bytes at
    // offset 20; the header thus ends at byte 24.
    auto withCount = [&](int32_t count) {
        std::string changed = bytes;
        std::memcpy(changed.data() + 20, &count, 4); // little-endian here
        return changed;
    };
    struct Case {
        const char* what;
        std::string bytes;
        size_t topics;
        const char* told;
    };
    const Case cases[] = {
        {"count 0", withCount(0), 0, "record count is 0"},
        {"count -1", withCount(-1), 0, "record count is -1"},
        {"count 2 of 3", withCount(2), 2, "follow the last of its 2 records"},
        {"trailing bytes", bytes + "xyz", 3, "3 bytes follow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = dir / (std::string(c.what) + ".dat");
        WriteFileBytes(file, c.bytes);
        TopicArray topics;
        const DataFileLoad load = DataFileLoad::Load(topics, file);
        EXPECT_TRUE(load.Damaged);
        EXPECT_EQ(topics.size(), c.topics) << "loaded as the format loads it";
        EXPECT_EQ(load.Recovered, c.topics);
        EXPECT_NE(load.Error.find(c.told), std::string::npos) << load.Error;
        EXPECT_EQ(ReadFileBytes(load.KeptAs), c.bytes);
        EXPECT_TRUE(load.MayReplaceFile());
    }

    // The bare header with a count of 0 or less holds nothing to lose.
    for (int32_t count : {0, -1}) {
        const auto file = dir / ("header" + std::to_string(count) + ".dat");
        // Cut to 24 bytes, the 20 before the count and the 4 of the count itself, the file has
        // nothing after its header. The same counts are damage in the table above because records
        // still follow them there.
        WriteFileBytes(file, withCount(count).substr(0, 24));
        TopicArray topics;
        const DataFileLoad load = DataFileLoad::Load(topics, file);
        EXPECT_FALSE(load.Damaged) << count;
        EXPECT_TRUE(load.KeptAs.empty()) << count;
    }
}
