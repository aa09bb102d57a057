/*
 * Checks a store of named text values in an INI-style file: where it lives, how names are matched,
 * and what a save does to content it was not asked to change. The tests work in temporary folders,
 * write through a KeyValueStore, and then compare the file's bytes or read the values back. Stores
 * in one process can share a parsed copy of a file, so where it matters what reached the disk, the
 * test reads a DiskCopy or asks a child process. A child reports through its exit status, 0 for
 * success, and the parent turns that into an expectation.
 */
#include "platform/KeyValueStore.h"

#include "support/ChildProcess.h"
#include "support/DiskCopy.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <QSettings>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Splits at newlines only: a final newline adds no empty last line, and a carriage return stays
// part of its line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Compares whole lines, so "interval=45" is not found in "interval=450". Neither the section nor
// the position of the line is looked at.
bool HasLine(const std::string& text, const std::string& line) {
    const auto lines = Lines(text);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The value names in the file that equal `name` without regard to case.
std::vector<std::string> Spellings(const std::string& text, const std::string& name) {
    std::vector<std::string> found;
    for (const std::string& line : Lines(text)) {
        // For a line without '=' find gives npos and substr the whole line, so "[General]" is
        // compared as if it were a name.
        const std::string key = line.substr(0, line.find('='));
        // The sizes must be compared first: this form of std::equal reads as many characters from
        // name as key has.
        if (key.size() == name.size() &&
            std::equal(key.begin(), key.end(), name.begin(),
                       [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
            found.push_back(key);
        }
    }
    return found;
}

TEST(KeyValueStore, NoFileMeansNoKey) {
    TempDir dir;
    const auto file = dir / "Postwarden" / "Postwarden.conf";
    KeyValueStore store(QPath(file));

    EXPECT_FALSE(store.Exists());
    // nullopt says that there is no such value, which callers can tell from a value that is empty.
    EXPECT_EQ(store.Read(QStringLiteral("interval")), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(dir / "Postwarden")) << "reading must create nothing";

    ASSERT_TRUE(store.Write(QStringLiteral("interval"), QStringLiteral("120")));
    EXPECT_TRUE(store.Exists());
    // A name without a group lands in the [General] section, and the save has created the missing
    // folder on the way.
    EXPECT_EQ(ReadFileBytes(file), "[General]\ninterval=120\n");

    // An empty file is a key without values.
    WriteFileBytes(dir / "empty.conf", "");
    const KeyValueStore empty(QPath(dir / "empty.conf"));
    EXPECT_TRUE(empty.Exists());
    EXPECT_EQ(empty.Read(QStringLiteral("interval")), std::nullopt);
}

TEST(KeyValueStore, LivesInTheUsersConfigFolder) {
    TempDir dir;
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", EnvPath(dir / "config"));
        EXPECT_EQ(KeyValueStore::DefaultLocation(),
                  QPath(dir / "config/Postwarden/Postwarden.conf"));
        // Built without a path while the variable is set, so that it uses the default location
        // inside the temporary folder.
        KeyValueStore store;
        ASSERT_TRUE(store.Write(QStringLiteral("x"), QStringLiteral("1")));
        EXPECT_TRUE(std::filesystem::is_regular_file(dir / "config/Postwarden/Postwarden.conf"));
    }
    // Stays in force for both blocks below, where XDG_CONFIG_HOME gives no usable folder and the
    // path has to come from HOME.
    ScopedEnv home("HOME", EnvPath(dir / "home"));
    {
        ScopedEnv xdg("XDG_CONFIG_HOME");
        EXPECT_EQ(KeyValueStore::DefaultLocation(),
                  QPath(dir / "home/.config/Postwarden/Postwarden.conf"));
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "relative/config"); // invalid, so ignored
        EXPECT_EQ(KeyValueStore::DefaultLocation(),
                  QPath(dir / "home/.config/Postwarden/Postwarden.conf"));
    }
}

TEST(KeyValueStore, NamesMatchWithoutRegardToCase) {
    TempDir dir;
    const auto file = dir / "Postwarden.conf";
    WriteFileBytes(file, "[General]\n"
                         "allurlCheck=true\n"
                         "ALLURLCHECK=True\n"
                         "IE_URL=http://example.org/a,b\n"
                         "soundfile=/tmp/a.wav\n");
    KeyValueStore store(QPath(file));

    EXPECT_EQ(store.Read(QStringLiteral("allurlCheck")), QStringLiteral("true")); // exact first
    // No name is spelled exactly like this, so the lookup falls back to "soundfile".
    EXPECT_EQ(store.Read(QStringLiteral("SoundFile")), QStringLiteral("/tmp/a.wav"));
    // The comma is part of the value; Qt's INI format would read an unquoted one as a list
    // separator.
    EXPECT_EQ(store.Read(QStringLiteral("ie_url")), QStringLiteral("http://example.org/a,b"));

    ASSERT_TRUE(store.Write({{QStringLiteral("allurlcheck"), QStringLiteral("false")},
                             {QStringLiteral("SoundFile"), QStringLiteral("/tmp/b.wav")}}));
    const std::string text = ReadFileBytes(file);
    // Both old spellings, allurlCheck and ALLURLCHECK, must give way to the one just written. A
    // leftover would win over it whenever someone asks for exactly that spelling.
    EXPECT_EQ(Spellings(text, "allurlcheck"), std::vector<std::string>{"allurlcheck"}) << text;
    EXPECT_EQ(Spellings(text, "soundfile"), std::vector<std::string>{"SoundFile"}) << text;
    EXPECT_TRUE(HasLine(text, "allurlcheck=false")) << text;
    EXPECT_TRUE(HasLine(text, "IE_URL=http://example.org/a,b")) << text;
    // This is the spelling that held "True" before the save, so it would show a line left behind.
    EXPECT_EQ(store.Read(QStringLiteral("ALLURLCHECK")), QStringLiteral("false"));
}

TEST(KeyValueStore, ValuesOfOtherWritersGoBackByteForByte) {
    TempDir dir;
    const auto file = dir / "Postwarden.conf";
    // Forms that parsing and writing out again could easily change: blanks around commas, a blank
    // before an opening quote, escaped quotes, typed values starting with '@', and a second
    // section with a nested key.
    const std::vector<std::string> foreign = {
        "IE_URL=http://example.org/?q=1,2&r=\\\"x\\\"",
        "list=a, b , c",
        "typed=@Rect(1 2 3 4)",
        "spaced= \"  padded  \"",
        "[TMainFrm]",
        "geometry=@ByteArray(\\x1\\xd9\\xd0\\xcb\\0\\x3\\0\\0)",
        "sub\\key=\"quoted, value\"",
    };
    std::string original = "[General]\n";
    for (const std::string& line : foreign) {
        original += line + "\n";
    }
    WriteFileBytes(file, original);
    KeyValueStore store(QPath(file));

    ASSERT_TRUE(store.Write(QStringLiteral("interval"), QStringLiteral("45")));
    const std::string text = ReadFileBytes(file);
    // The new value may go anywhere in the file, but each of these lines has to be there
    // unchanged.
    for (const std::string& line : foreign) {
        EXPECT_TRUE(HasLine(text, line)) << line << "\n---\n" << text;
    }
    // The copy has another path, so its values are parsed from the saved bytes and not taken from
    // what this process already holds.
    const KeyValueStore saved(QPath(DiskCopy(file)));
    EXPECT_EQ(saved.Read(QStringLiteral("interval")), QStringLiteral("45"));
    EXPECT_EQ(saved.Read(QStringLiteral("list")), QStringLiteral("a, b , c"));
    // The quotes are syntax and go; the two blanks inside them on either side belong to the value
    // and stay.
    EXPECT_EQ(saved.Read(QStringLiteral("spaced")), QStringLiteral("  padded  "));
}

// A value cut off by the end of the file must not swallow what a save
// writes after it.
TEST(KeyValueStore, ValueCutOffByTheEndOfTheFileTakesNothingAlong) {
    // A backslash before a carriage return, a backslash at the very end, an open quote, and a
    // backslash before a newline. Each leaves the value unfinished, so a line simply appended
    // after it, such as "interval=45", could be read as its continuation.
    const std::string endings[] = {"a\\\r", "a\\", "\"a", "a\\\n"};
    for (const std::string& ending : endings) {
        SCOPED_TRACE(ending);
        TempDir dir;
        WriteFileBytes(dir / "Postwarden.conf", "[General]\nIE_URL=" + ending);
        KeyValueStore store(QPath(dir / "Postwarden.conf"));
        // Whatever the store makes of the damaged value is the reference. The test asks only that
        // a save does not alter that reading.
        const std::optional<QString> before = store.Read(QStringLiteral("IE_URL"));
        ASSERT_TRUE(store.Write(QStringLiteral("interval"), QStringLiteral("45")));
        const KeyValueStore saved(QPath(DiskCopy(dir / "Postwarden.conf")));
        EXPECT_EQ(saved.Read(QStringLiteral("IE_URL")), before);
        EXPECT_EQ(saved.Read(QStringLiteral("interval")), QStringLiteral("45"));
    }
}

// Qt's INI format and this store share one parsed copy of a file within a
// process; values of that format's types must still go back intact.
TEST(KeyValueStore, ValuesQtReadInThisProcessGoBackInQtForm) {
    TempDir dir;
    const QString file = QPath(dir / "Postwarden.conf");
    const char geometryBytes[] = {'\x01', '\xd9', '\0', '\xff', '\x7f', '1', 'a'};
    // The length is needed because the third byte is zero; without it the array would end after
    // two bytes instead of seven.
    const QByteArray geometry(geometryBytes, sizeof geometryBytes);
    // The second item contains a comma, so a list that lost its quoting would come back with three
    // items.
    const QStringList list{QStringLiteral("a"), QStringLiteral("b, c")};
    {
        // The scope matters: the QSettings destructor writes the file, so these values are on disk
        // before the store saves.
        QSettings qt(file, QSettings::IniFormat);
        qt.setValue(QStringLiteral("TMainFrm/geometry"), geometry);
        qt.setValue(QStringLiteral("list"), list);
        // Qt marks typed values with a leading '@' and writes this text as "@@x" to tell it from
        // one. Losing the second '@' would change what is read back.
        qt.setValue(QStringLiteral("text"), QStringLiteral("@x"));
    }
    ASSERT_TRUE(KeyValueStore(file).Write(QStringLiteral("interval"), QStringLiteral("45")));

    QSettings qt(QPath(DiskCopy(dir / "Postwarden.conf")), QSettings::IniFormat);
    EXPECT_EQ(qt.value(QStringLiteral("TMainFrm/geometry")).toByteArray(), geometry);
    EXPECT_EQ(qt.value(QStringLiteral("list")).toStringList(), list);
    EXPECT_EQ(qt.value(QStringLiteral("text")).toString(), QStringLiteral("@x"));
    EXPECT_EQ(qt.value(QStringLiteral("interval")).toString(), QStringLiteral("45"));
}

TEST(KeyValueStore, SeesAndKeepsWhatAnotherProcessWrote) {
    TempDir dir;
    const QString file = QPath(dir / "Postwarden.conf");
    // This one object stays open through the whole test, so that it has old content in hand when
    // the other process changes the file.
    KeyValueStore running(file);
    ASSERT_TRUE(running.Write(QStringLiteral("interval"), QStringLiteral("120")));
    // The file exists but has no URL yet, and that reads as an empty string, not as nullopt.
    ASSERT_EQ(running.ReadHandOffUrl(), QString());

    const QString url = QStringLiteral("http://example.org/thread?id=7, page 2");
    // The child has its own memory, so the file is the only way its URL can reach this process.
    ASSERT_EQ(InChildProcess([&] { return KeyValueStore(file).WriteHandOffUrl(url); }), 0);
    EXPECT_EQ(running.ReadHandOffUrl(), url);

    // A save by this process merges with the file as the other left it.
    ASSERT_TRUE(running.Write(QStringLiteral("interval"), QStringLiteral("45")));
    // Asks a second child, which shows that both the foreign URL and the new interval are in the
    // file and not just in this process's memory.
    ASSERT_EQ(InChildProcess([&] {
                  const KeyValueStore other(file);
                  return other.ReadHandOffUrl() == url &&
                         other.Read(QStringLiteral("InterVal")) == QStringLiteral("45");
              }),
              0);
}

TEST(KeyValueStore, HandOffUrlIsEmptyUntilWrittenAndNeverCleared) {
    TempDir dir;
    KeyValueStore store(QPath(dir / "Postwarden" / "Postwarden.conf"));
    EXPECT_EQ(store.ReadHandOffUrl(), QString());

    ASSERT_TRUE(store.WriteHandOffUrl(QStringLiteral("example.org/first")));
    ASSERT_TRUE(store.WriteHandOffUrl(QStringLiteral("example.org/second")));
    EXPECT_EQ(store.ReadHandOffUrl(), QStringLiteral("example.org/second"));
    // The second read gives the same URL: reading does not use it up.
    EXPECT_EQ(store.ReadHandOffUrl(), QStringLiteral("example.org/second"));
    EXPECT_EQ(store.Read(QStringLiteral("IE_URL")), QStringLiteral("example.org/second"));
}

// Tests run as root, so a store that cannot be written is made by putting
// something in its way rather than by file modes.
TEST(KeyValueStore, UnwritableStoreWritesNothingAndSaysSo) {
    TempDir dir;
    WriteFileBytes(dir / "blocker", "a file where a folder should be");
    std::filesystem::create_directory(dir / "Folder.conf");
    const std::vector<std::filesystem::path> places = {
        dir / "blocker" / "Postwarden" / "Postwarden.conf", // folder cannot be created
        dir / "Folder.conf",                                // the file is a folder
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.string());
        KeyValueStore store(QPath(place));
        // Two values in one call, one of them empty; the call must fail as a whole.
        EXPECT_FALSE(store.Write({{QStringLiteral("interval"), QStringLiteral("45")},
                                  {QStringLiteral("SoundFile"), QString()}}));
        EXPECT_FALSE(store.WriteHandOffUrl(QStringLiteral("example.org")));
        EXPECT_FALSE(store.Exists());
        // nullopt means that the store could not be opened, as opposed to the empty string of a
        // store without a URL.
        EXPECT_EQ(store.ReadHandOffUrl(), std::nullopt);
        // Nothing is left pending for a later reader in this process either.
        EXPECT_EQ(KeyValueStore(QPath(place)).Read(QStringLiteral("interval")), std::nullopt);
    }
    EXPECT_EQ(ReadFileBytes(dir / "blocker"), "a file where a folder should be");
    EXPECT_TRUE(std::filesystem::is_empty(dir / "Folder.conf"));
}

TEST(KeyValueStore, StoreClosedToTheUserIsLeftAlone) {
    TempDir dir; // root's, so the unprivileged user cannot create files in it
    namespace fs = std::filesystem;
    const std::string content = "[General]\ninterval=60\n";
    WriteFileBytes(dir / "ReadOnly.conf", content);
    WriteFileBytes(dir / "Closed.conf", content);
    // Mode 0705: other users may list and enter the folder but not create, rename or delete
    // anything in it. The two files below get 0604, readable by others, and 0600, closed to them.
    fs::permissions(dir.Path(),
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(dir / "ReadOnly.conf",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    fs::permissions(dir / "Closed.conf", fs::perms::owner_read | fs::perms::owner_write);

    // Runs in a child because giving up root's rights must not affect the tests that follow. The
    // && chain stops at the first failed Check, so later ones may depend on earlier ones.
    const int status = AsUnprivilegedUser([&] {
        const QString interval = QStringLiteral("interval");
        KeyValueStore readOnly(QPath(dir / "ReadOnly.conf"));
        KeyValueStore closed(QPath(dir / "Closed.conf"));
        KeyValueStore uncreatable(QPath(dir / "New.conf"));
        return Check(readOnly.Exists(), "a readable file is there") &&
               Check(!readOnly.Write(interval, QStringLiteral("45")), "read-only file written") &&
               Check(KeyValueStore(readOnly.Location()).Read(interval) == QStringLiteral("60"),
                     "an unsaved value is seen as stored") &&
               Check(!closed.Exists(), "an unreadable file counts as there") &&
               Check(closed.Read(interval) == std::nullopt, "an unreadable file was read") &&
               Check(!closed.Write(interval, QStringLiteral("45")), "unreadable file written") &&
               Check(!uncreatable.Write(interval, QStringLiteral("45")), "file created") &&
               Check(uncreatable.ReadHandOffUrl() == std::nullopt, "hand-off store opened");
    });
    if (status == 77) {
        GTEST_SKIP() << "cannot run as an unprivileged user";
    }
    EXPECT_EQ(status, 0);
    // Read by the parent, which still has its rights, so the closed file can be compared too.
    EXPECT_EQ(ReadFileBytes(dir / "ReadOnly.conf"), content);
    EXPECT_EQ(ReadFileBytes(dir / "Closed.conf"), content);
    EXPECT_FALSE(fs::exists(dir / "New.conf"));
}

} // namespace
