/*
 * Checks how a topic table is written to and read from its binary data file, down to the single
 * byte. Int32, Header and Record build file images by hand, so the loader also meets bytes that no
 * save produced; other tests save a table, then compare the bytes or load them again. Later tests
 * cover replacing an existing file: a save goes through a neighbour with .tmp added to the name,
 * and a failed or abandoned one must leave the old content and no such neighbour. TopicFileWriter
 * splits the same save into construction and Finish.
 */
#include "topics/TopicFile.h"
#include "support/TempDir.h"
#include "topics/FileError.h"
#include "topics/TopicFileWriter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using namespace std::string_literals;

// Gives the four bytes of a stored integer, lowest first. The value is made unsigned before the
// shifts, so negative counts and lengths come out in two's complement: 300 gives 2C 01 00 00 and
// -5 gives FB FF FF FF. The braces make a string of exactly four characters, zeros included.
std::string Int32(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    return {static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16),
            static_cast<char>(u >> 24)};
}

// Two fields of ten characters padded with spaces, then the count: 10 + 10 + 4 = 24 bytes, so the
// first record starts at offset 24. The count is written as given, whether or not that many
// records follow, which lets a test state a wrong one.
std::string Header(int32_t count) {
    return "3.0       "s + "          "s + Int32(count);
}

// Strings stand behind their lengths, and the state byte comes before the text, not after it. The
// fixed part is four lengths, two single bytes and two integers, 16 + 2 + 8 = 26 bytes, so a
// record takes 26 plus the sizes of its strings. The values go in unchecked, out of range or not.
std::string Record(const std::string& name, const std::string& desc, const std::string& url,
                   char state, const std::string& text, char flag, int32_t lastLength,
                   int32_t countdown) {
    return Int32(static_cast<int32_t>(name.size())) + name +
           Int32(static_cast<int32_t>(desc.size())) + desc +
           Int32(static_cast<int32_t>(url.size())) + url + std::string(1, state) +
           Int32(static_cast<int32_t>(text.size())) + text + std::string(1, flag) +
           Int32(lastLength) + Int32(countdown);
}

// Dir has to stay declared before File: members are initialised in the order of declaration, and
// File is built from Dir. File is only a path at first; nothing exists there until a test writes
// it.
class TopicFileTest : public testing::Test {
protected:
    TempDir Dir;
    std::filesystem::path File = Dir / "postwarden.dat";
};

TEST_F(TopicFileTest, EmptyTableIsTheBare24ByteHeader) {
    SaveTopics({}, File);
    // 3 + 17 + 4 = 24: the version, the padding of both text fields and a count of zero.
    EXPECT_EQ(ReadFileBytes(File), "3.0" + std::string(17, ' ') + std::string(4, '\0'));
    TopicArray topics;
    LoadTopics(topics, File);
    EXPECT_TRUE(topics.empty());
}

TEST_F(TopicFileTest, OneShortTopicMakesAFileOf59Bytes) {
    TopicArray topics;
    AddLoadedTopic(topics, {.Name = "abcd", .Url = "http:", .Flag = 1, .Countdown = 7});
    SaveTopics(topics, File);
    // The s suffix keeps the zeros inside the literals, where a plain C string would end at the
    // first one. The sum is 24 for the header, 8 for the name, 4 for the empty description, 9 for
    // the address, 1 for the state, 4 for the empty text, 1 for the flag and 4 each for LastLength
    // and Countdown: 59.
    const std::string expected = "\x33\x2E\x30       "s + "          "s + "\x01\0\0\0"s +
                                 "\x04\0\0\0abcd"s + "\0\0\0\0"s + "\x05\0\0\0http:"s + "\0"s +
                                 "\0\0\0\0"s + "\x01"s + "\0\0\0\0"s + "\x07\0\0\0"s;
    ASSERT_EQ(expected.size(), 59u);
    EXPECT_EQ(ReadFileBytes(File), expected);
}

TEST_F(TopicFileTest, RoundTripKeepsEveryStoredFieldAndByte) {
    // The literal has 15 characters, so the length 16 takes in its closing zero as well and the
    // name ends in a NUL. Zeros, line ends and bytes above 7F would show up any reading or writing
    // that treats the strings as text or stops at a zero.
    const std::string odd("nul\0cr\rlf\n\x80\xff<>#", 16);
    TopicArray saved;
    AddLoadedTopic(saved, {.Name = odd,
                           .Description = "desc",
                           .Url = "example.test/a?b",
                           .State = tsNew,
                           .Flag = 9,
                           .LastLength = 32,
                           .Countdown = -10,
                           .LastText = odd + odd});
    AddTopic(saved, "", "", "");
    // The record has no place for CheckCount. A value other than 0 here shows that the loaded
    // topic starts counting afresh.
    saved[0].CheckCount = 12;
    SaveTopics(saved, File);

    TopicArray loaded;
    AddTopic(loaded, "already here", "", "u"); // loading appends
    LoadTopics(loaded, File);
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[0].Name, "already here");
    for (size_t i = 0; i < saved.size(); ++i) {
        // Loaded topics sit one place further on, behind the one that was already in the table.
        // The record holds no index either, so Index must follow the place in the table loaded
        // into, not the place it had when saved.
        const TopicTable& a = saved[i];
        const TopicTable& b = loaded[i + 1];
        EXPECT_EQ(b.Index, static_cast<int32_t>(i + 1));
        EXPECT_EQ(b.Name, a.Name);
        EXPECT_EQ(b.Description, a.Description);
        EXPECT_EQ(b.Url, a.Url);
        EXPECT_EQ(b.State, a.State);
        EXPECT_EQ(b.LastText, a.LastText);
        EXPECT_EQ(b.Flag, a.Flag);
        EXPECT_EQ(b.LastLength, a.LastLength);
        EXPECT_EQ(b.Countdown, a.Countdown);
        EXPECT_EQ(b.CheckCount, 0);
    }
}

// A missing file counts as an empty table. A file of zero bytes does not:
// DamagedFilesRaiseAndKeepCompleteRecords expects an error for that.
TEST_F(TopicFileTest, NoFileLoadsNothing) {
    TopicArray topics;
    LoadTopics(topics, File);
    EXPECT_TRUE(topics.empty());
}

// Files that load without error, and how many topics each gives.
TEST_F(TopicFileTest, AcceptedFiles) {
    // One whole record serves several cases, so the header's count alone decides what is read:
    // with 0 or -5 the record is there but gives no topic, and with 1 the loader stops behind it
    // and leaves the trailing bytes alone.
    const std::string one = Record("name", "d", "url", 3, "text", 1, 4, 2);
    const struct {
        const char* what;
        std::string bytes;
        size_t topics;
    } cases[] = {
        {"any 20-byte header", std::string(20, '\xAB') + Int32(1) + one, 1},
        {"count 0 ignores the rest", Header(0) + one, 0},
        {"negative count", Header(-5) + one, 0},
        {"trailing bytes", Header(1) + one + "garbage", 1},
        {"negative string lengths read as empty",
         Header(1) + Int32(-3) + Int32(0) + Int32(-1) + "\x01"s + Int32(INT32_MIN) + "\x00"s +
             Int32(0) + Int32(0),
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(File, c.bytes);
        TopicArray topics;
        EXPECT_NO_THROW(LoadTopics(topics, File));
        EXPECT_EQ(topics.size(), c.topics);
    }
}

TEST_F(TopicFileTest, StoredValuesOutOfRangeAreTakenOver) {
    WriteFileBytes(File, Header(1) + Record("n", "", "u", '\x07', "", '\xEE', -8, INT32_MIN));
    TopicArray topics;
    LoadTopics(topics, File);
    ASSERT_EQ(topics.size(), 1u);
    EXPECT_EQ(topics[0].State, 7);
    // The byte has to be read as unsigned for this to hold: 238, not -18.
    EXPECT_EQ(topics[0].Flag, 0xEE);
    EXPECT_EQ(topics[0].LastLength, -8);
    EXPECT_EQ(topics[0].Countdown, INT32_MIN);
}

// Damaged files: the complete records before the damage stay, the error
// names the file and the byte offset.
TEST_F(TopicFileTest, DamagedFilesRaiseAndKeepCompleteRecords) {
    // By the 26 bytes of the fixed part, a takes 26 + 5 + 2 + 2 = 35 bytes and b takes 26 + 6 + 2
    // + 3 = 37.
    const std::string a = Record("first", "", "u1", 0, "aa", 1, 2, 0);
    const std::string b = Record("second", "", "u2", 1, "bbb", 1, 3, 5);
    const std::string c = Record("third", "desc", "u3", 0, "cccc", 1, 4, 1);
    // The member offset is a piece of the expected message, in two cases not an offset at all. The
    // offset reported is where the failed field begins, not where the file ends: a header cut to
    // 22 bytes fails at 20, where the count starts. In the third record both agree: the name with
    // its length takes 9 bytes and the description's length 4, so the description would begin at
    // 24 + 35 + 37 + 13 = 109.
    const struct {
        const char* what;
        std::string bytes;
        size_t topics;
        std::string offset;
    } cases[] = {
        {"empty file", "", 0, "offset 0"},
        {"short header", Header(1).substr(0, 22), 0, "offset 20"},
        {"cut in the third record", Header(3) + a + b + c.substr(0, 13), 2,
         "offset " + std::to_string(24 + a.size() + b.size() + 13)},
        {"record missing its countdown", Header(1) + a.substr(0, a.size() - 2), 0, "Countdown"},
        {"huge stated length in a 40-byte file",
         Header(1) + Int32(INT32_MAX) + std::string(12, 'x'), 0, "2147483647 bytes"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        WriteFileBytes(File, k.bytes);
        TopicArray topics;
        // Caught by hand, because the message has to be looked at as well as the type of the
        // error.
        try {
            LoadTopics(topics, File);
            ADD_FAILURE() << "no error raised";
        } catch (const FileError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(File.string()), std::string::npos) << message;
            EXPECT_NE(message.find("read error"), std::string::npos) << message;
            EXPECT_NE(message.find(k.offset), std::string::npos) << message;
        }
        // Looked at after the error: a topic may join the table only once its record is read
        // whole, so a cut in the third record leaves 2 topics and a cut in the first leaves none.
        EXPECT_EQ(topics.size(), k.topics);
    }
}

// Something is there but cannot be read as a file, so it must not pass for the missing file that
// loads as an empty table.
TEST_F(TopicFileTest, AFolderInPlaceOfTheFileRaises) {
    std::filesystem::create_directory(File);
    TopicArray topics;
    EXPECT_THROW(LoadTopics(topics, File), FileError);
}

// Each topic carries 5000 bytes of text, so the count sets the size of the file: two topics make
// over 10,000 bytes and fifty over 250,000. The letter changes with the index and starts again at
// a after 26 topics.
TopicArray SomeTopics(int count) {
    TopicArray topics;
    for (int i = 0; i < count; ++i) {
        AddLoadedTopic(topics, {.Name = "topic " + std::to_string(i),
                                .Url = "http://127.0.0.1/",
                                .Flag = 1,
                                .LastLength = 5000,
                                .LastText = std::string(5000, static_cast<char>('a' + i % 26))});
    }
    return topics;
}

TEST_F(TopicFileTest, SaveThatRunsOutOfRoomLeavesThePreviousFile) {
    SaveTopics(SomeTopics(2), File);
    const std::string before = ReadFileBytes(File);

    // A file size limit makes the write fail part way, as a full disk does.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit goes down, since a process may raise that again up to its hard limit.
    // With SIGXFSZ ignored, a write beyond 4096 bytes returns an error instead of ending the
    // process.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    // EXPECT_THROW notes a failure and goes on, so the next line puts the old limit back in either
    // case. An ASSERT here could return early and leave the limit on for the tests that follow.
    EXPECT_THROW(SaveTopics(SomeTopics(50), File), FileError);
    setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_EQ(ReadFileBytes(File), before);
    EXPECT_FALSE(std::filesystem::exists(Dir / "postwarden.dat.tmp"));
}

TEST_F(TopicFileTest, SaveThatCannotReplaceTheFileRaisesAndLeavesNoTemporary) {
    // A non-empty folder where the file should be cannot be renamed over.
    std::filesystem::create_directory(File);
    // This file keeps the folder from being empty and shows afterwards that the failed save left
    // the content alone.
    WriteFileBytes(File / "keep", "x");
    try {
        SaveTopics(SomeTopics(1), File);
        ADD_FAILURE() << "no error raised";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot replace"), std::string::npos);
    }
    EXPECT_EQ(ReadFileBytes(File / "keep"), "x");
    EXPECT_FALSE(std::filesystem::exists(Dir / "postwarden.dat.tmp"));
}

TEST_F(TopicFileTest, SaveIntoAMissingFolderRaises) {
    EXPECT_THROW(SaveTopics({}, Dir / "no-such-folder" / "postwarden.dat"), FileError);
}

TEST_F(TopicFileTest, StrayTemporaryFromAKilledSaveIsReplaced) {
    SaveTopics(SomeTopics(1), File);
    WriteFileBytes(Dir / "postwarden.dat.tmp", "half a file from a killed save");
    SaveTopics(SomeTopics(3), File);
    EXPECT_FALSE(std::filesystem::exists(Dir / "postwarden.dat.tmp"));
    TopicArray topics;
    LoadTopics(topics, File);
    EXPECT_EQ(topics.size(), 3u);
}

} // namespace

// File leads to middle.dat and that to elsewhere/topics.dat. A rename onto File itself would put a
// plain file in place of the link, so the save has to find the end of the chain first and replace
// what is there.
TEST_F(TopicFileTest, SavingThroughALinkReplacesItsTargetAndKeepsTheLink) {
    const auto elsewhere = Dir / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    const auto target = elsewhere / "topics.dat";
    SaveTopics({}, target);
    // A relative link, as "ln -s elsewhere/topics.dat postwarden.dat" makes,
    // behind a second link.
    std::filesystem::create_symlink("elsewhere/topics.dat", Dir / "middle.dat");
    std::filesystem::create_symlink("middle.dat", File);

    TopicArray topics;
    AddTopic(topics, "linked", "", "http://linked.test/");
    SaveTopics(topics, File);
    EXPECT_TRUE(std::filesystem::is_symlink(File));
    EXPECT_EQ(std::filesystem::read_symlink(File), "middle.dat");
    EXPECT_TRUE(std::filesystem::is_symlink(Dir / "middle.dat"));
    TopicArray loaded;
    // Read by the target's own path, so the links play no part in finding the data.
    LoadTopics(loaded, target);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].Name, "linked");
    // The temporary must be gone from both places it could have stood in, beside the link and
    // beside the target.
    EXPECT_FALSE(std::filesystem::exists(Dir / "postwarden.dat.tmp"));
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "topics.dat.tmp"));
    EXPECT_EQ(FollowLinks(File), Dir / "elsewhere/topics.dat");

    // A link to a file not made yet: the save makes the target.
    std::filesystem::remove(target);
    SaveTopics(topics, File);
    EXPECT_TRUE(std::filesystem::is_symlink(File));
    EXPECT_TRUE(std::filesystem::is_regular_file(target));

    // Links in a loop lead nowhere: an error, and nothing is written.
    std::filesystem::create_symlink("loop-b.dat", Dir / "loop-a.dat");
    std::filesystem::create_symlink("loop-a.dat", Dir / "loop-b.dat");
    EXPECT_THROW(SaveTopics(topics, Dir / "loop-a.dat"), FileError);
    EXPECT_TRUE(std::filesystem::is_symlink(Dir / "loop-a.dat"));
}

TEST_F(TopicFileTest, SaveKeepsWhoMayReadTheFile) {
    using std::filesystem::perms;
    TopicArray topics;
    AddTopic(topics, "private", "", "http://private.test/");
    // The second mode, 0640, is the telling one: a new file gets 0600, so the group's right to
    // read survives only if the save carries the old file's mode over. Both ways of saving are
    // tried.
    for (const perms mode : {perms::owner_read | perms::owner_write,
                             perms::owner_read | perms::owner_write | perms::group_read}) {
        SaveTopics({}, File);
        std::filesystem::permissions(File, mode);
        SaveTopics(topics, File);
        EXPECT_EQ(std::filesystem::status(File).permissions(), mode);
        TopicFileWriter(topics, File).Finish();
        EXPECT_EQ(std::filesystem::status(File).permissions(), mode);
    }
}

TEST_F(TopicFileTest, ANewFileIsTheUsersAloneWhateverTheFolderAndUmask) {
    // Which pages the user watches is theirs: a folder that others may read
    // (0755) and a lax umask make no readable data file.
    using std::filesystem::perms;
    TopicArray topics;
    AddTopic(topics, "private", "", "http://private.test/");
    std::filesystem::permissions(Dir.Path(), perms::owner_all | perms::group_read |
                                                 perms::group_exec | perms::others_read |
                                                 perms::others_exec);
    // The umask belongs to the whole process, so the old one is kept and put back at the end.
    // Under 0022 a file created with mode 0666 comes out as 0644, so the 0600 expected below has
    // to come from the save itself.
    const mode_t before = ::umask(0022);
    SaveTopics(topics, File);
    EXPECT_EQ(std::filesystem::status(File).permissions() & perms::all,
              perms::owner_read | perms::owner_write);

    // A temporary left over by a killed save, readable by all, does not
    // hand its mode on.
    std::filesystem::remove(File);
    // += extends the file name itself to postwarden.dat.tmp, where / would name something inside
    // postwarden.dat.
    std::filesystem::path stray = File;
    stray += ".tmp";
    { std::ofstream(stray) << "left over"; }
    std::filesystem::permissions(stray, perms::owner_read | perms::owner_write | perms::group_read |
                                            perms::others_read);
    TopicFileWriter(topics, File).Finish();
    EXPECT_EQ(std::filesystem::status(File).permissions() & perms::all,
              perms::owner_read | perms::owner_write);
    ::umask(before);
}

TEST_F(TopicFileTest, WriterInTwoHalves) {
    // The table as it was when the writer was made reaches the file, only
    // once Finish ran; the table may change meanwhile, and a writer given
    // up leaves the old file and no temporary one.
    TopicArray before;
    AddTopic(before, "kept", "", "http://kept.test/");
    SaveTopics(before, File);
    const std::string old = ReadFileBytes(File);

    TopicArray topics;
    AddLoadedTopic(topics, {.Name = std::string("a\0b", 3),
                            .Description = "d",
                            .Url = "u",
                            .State = tsNew,
                            .Flag = 7,
                            .LastLength = -3,
                            .Countdown = 99,
                            .LastText = "text\xff"});
    AddTopic(topics, "", "", "");
    {
        // Leaves its scope without Finish, so the destructor has to take the temporary file away.
        TopicFileWriter unfinished(topics, File);
        EXPECT_EQ(ReadFileBytes(File), old);
    }
    EXPECT_EQ(ReadFileBytes(File), old);
    EXPECT_FALSE(std::filesystem::exists(Dir / "postwarden.dat.tmp"));

    const auto expected = Dir / "expected.dat";
    // Written in one call before the table changes, this file is the reference for the bytes the
    // two-step writer must produce.
    SaveTopics(topics, expected);
    TopicFileWriter writer(topics, File);
    topics[0].LastText = "changed after the first half";
    topics.clear();
    EXPECT_EQ(ReadFileBytes(File), old);
    writer.Finish();
    EXPECT_EQ(ReadFileBytes(File), ReadFileBytes(expected));
}

TEST_F(TopicFileTest, StoredTextsBeyondTheBoundsAreLeftOutAtLoad) {
    // Texts of an older version's file: one longer than a page may be, and
    // one more than the texts may take in all. Their topics load without
    // them, as if never fetched; everything else stays as stored.
    TopicArray stored;
    // With at most 10 bytes for one text and 15 for all, "fives" is kept (5 so far), the 20 x are
    // too long, "eight by" is kept (13) and "too many" would make 21. The refused 20 bytes must
    // not count towards the total, or the third text would go too.
    const std::string texts[] = {"fives", std::string(20, 'x'), "eight by", "too many"};
    for (int i = 0; i < 4; ++i) {
        AddLoadedTopic(stored, {.Name = "topic " + std::to_string(i),
                                .Description = "d",
                                .Url = "u",
                                .State = tsNew,
                                .Flag = 1,
                                .LastLength = static_cast<int32_t>(texts[i].size()),
                                .Countdown = 7,
                                .LastText = texts[i]});
    }
    SaveTopics(stored, File);
    TopicArray loaded;
    LoadTopics(loaded, File, nullptr, StoredTextBounds{10, 15});
    ASSERT_EQ(loaded.size(), 4u);
    const bool kept[] = {true, false, true, false};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(loaded[i].Name, stored[i].Name);
        EXPECT_EQ(loaded[i].State, tsNew);
        EXPECT_EQ(loaded[i].Countdown, 7);
        EXPECT_EQ(loaded[i].LastText, kept[i] ? texts[i] : "");
        EXPECT_EQ(loaded[i].LastLength, kept[i] ? static_cast<int32_t>(texts[i].size()) : 0);
    }

    // A text left out still has to be in the file: one cut short is damage.
    const std::string bytes = ReadFileBytes(File);
    // Ends the file 5 bytes into the second topic's text, which the bounds would leave out anyway.
    // The first record is whole, hence the one topic that stays.
    WriteFileBytes(File, bytes.substr(0, bytes.find(std::string(20, 'x')) + 5));
    TopicArray cut;
    EXPECT_THROW(LoadTopics(cut, File, nullptr, StoredTextBounds{10, 15}), FileError);
    EXPECT_EQ(cut.size(), 1u);
}
