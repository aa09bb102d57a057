/*
 * Checks the way settings travel between the file on disk, the AppSettings in memory and the
 * SetupValues of the dialog. LoadSettings fills both structures from a KeyValueStore, SaveSettings
 * writes the dialog values back, and ApplySetupValues carries confirmed dialog values into running
 * settings. The fixture keeps the file in a temporary folder, and its Start method plays the start
 * of the program, so a typical test writes or saves the file, calls Start and compares. Start and
 * Saved read a copy of the file, which shows what has reached the disk. The last test covers the
 * autostart entry, which follows the Startup box instead of the stored file.
 */
#include "settings/Settings.h"

#include "platform/KeyValueStore.h"
#include "platform/StartupEntry.h"

#include "support/DiskCopy.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture for each test and each parameter, so no test finds a file that
// another one left behind.
class SettingsStore : public ::testing::Test {
protected:
    // The same place below Dir that a store made without a path uses below XDG_CONFIG_HOME;
    // StoreInTheUsersConfigFolder relies on the two being equal.
    fs::path File() const { return Dir / "Postwarden" / "Postwarden.conf"; }
    KeyValueStore Store() const { return KeyValueStore(QPath(File())); }
    // The store as it is on the disk now.
    static KeyValueStore Saved(const fs::path& file) {
        return KeyValueStore(QPath(DiskCopy(file)));
    }

    // Takes whole lines, each with its line break, and puts the section header in front. The
    // folder is created first because writing a file does not create its parent.
    void WriteGeneral(const std::string& values) {
        fs::create_directories(File().parent_path());
        WriteFileBytes(File(), "[General]\n" + values);
    }

    // One start of the program: fresh in-memory settings and dialog values,
    // loaded from the file as it is on the disk.
    void Start() {
        // Without the reset, a value that the file does not give could keep what an earlier start
        // had loaded, and the test would pass or fail on that.
        Settings = AppSettings{};
        Dialog = SetupValues{};
        KeyValueStore store(QPath(DiskCopy(File())));
        LoadSettings(store, Settings, Dialog);
    }

    TempDir Dir;
    AppSettings Settings;
    SetupValues Dialog;
};

// These values hold when there is no file to load. A file that exists but lacks FlashCheck gives
// false for it, as the cases with only an interval show.
void ExpectInitial(const AppSettings& settings) {
    // Everything as the dialog shows it by default.
    EXPECT_TRUE(settings.CheckAllAtStart);
    EXPECT_EQ(settings.CheckInterval, 120);
    EXPECT_TRUE(settings.FlashEnabled);
    EXPECT_FALSE(settings.SoundEnabled);
}

void ExpectDialogDefaults(const SetupValues& dialog) {
    EXPECT_TRUE(dialog.StartupCheck);
    EXPECT_TRUE(dialog.allurlcheck);
    EXPECT_EQ(dialog.IntervalText, QStringLiteral("120"));
    EXPECT_TRUE(dialog.FlashCheck);
    EXPECT_FALSE(dialog.PlayCheck);
    EXPECT_EQ(dialog.SoundFile, QString());
}

TEST_F(SettingsStore, FirstStartWithoutTheFileSavesTheDialogDefaults) {
    Start();
    ExpectInitial(Settings); // interval 120, not 0
    ExpectDialogDefaults(Dialog);
    // Loading must leave the disk alone; it is the save below that creates the file.
    EXPECT_FALSE(fs::exists(File()));

    KeyValueStore store = Store();
    ASSERT_TRUE(SaveSettings(store, Dialog));
    // The comparison of whole bytes also fixes the order of the keys, with capitals before small
    // letters. StartupCheck has no line, since that box is kept as the autostart entry.
    EXPECT_EQ(ReadFileBytes(File()), "[General]\n"
                                     "FlashCheck=true\n"
                                     "NotifyCheck=true\n"
                                     "PlayCheck=false\n"
                                     "SoundFile=\n"
                                     "allurlcheck=true\n"
                                     "interval=120\n");

    Start(); // the second start loads what the first one saved
    EXPECT_TRUE(Settings.CheckAllAtStart);
    EXPECT_EQ(Settings.CheckInterval, 120);
    EXPECT_TRUE(Settings.FlashEnabled);
    EXPECT_FALSE(Settings.SoundEnabled);
    ExpectDialogDefaults(Dialog);
}

// The interval is given twice, as the number the program uses and as the text the dialog shows.
// The text is made from the number read: a stored "+7" or "0120" appears as "7" or "120".
struct LoadCase {
    const char* Values;
    bool CheckAll;
    int32_t Interval;
    const char* IntervalShown;
    bool Flash;
    bool Sound;
    const char* SoundFile;
};

// Joins the fixture with a parameter, so that each LoadCase runs as a test of its own in its own
// folder.
class LoadedFrom : public SettingsStore, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadedFrom, StoredText) {
    const LoadCase& c = GetParam();
    WriteGeneral(c.Values);
    Start();
    EXPECT_EQ(Settings.CheckAllAtStart, c.CheckAll);
    EXPECT_EQ(Settings.CheckInterval, c.Interval);
    EXPECT_EQ(Settings.FlashEnabled, c.Flash);
    EXPECT_EQ(Settings.SoundEnabled, c.Sound);
    EXPECT_EQ(Settings.SoundFileName, QString::fromUtf8(c.SoundFile)) << "the file the alert plays";
    // The dialog shows what was loaded; its Startup box keeps its default.
    EXPECT_EQ(Dialog.allurlcheck, c.CheckAll);
    EXPECT_EQ(Dialog.IntervalText, QString::fromUtf8(c.IntervalShown));
    EXPECT_EQ(Dialog.FlashCheck, c.Flash);
    EXPECT_EQ(Dialog.PlayCheck, c.Sound);
    EXPECT_EQ(Dialog.SoundFile, QString::fromUtf8(c.SoundFile));
    EXPECT_TRUE(Dialog.StartupCheck);
}

// A flag that is missing from an existing file loads as false, so "interval=45" alone turns off
// FlashCheck, which a first start has on. Quotes are removed before the comparison, so a quoted
// "true" counts as true. 2147483647 is the largest int32_t and is kept; 2147483648 does not fit
// and becomes 120, as do 12x and 1.5. Zero and negative numbers are loaded as they stand.
INSTANTIATE_TEST_SUITE_P(
    Settings, LoadedFrom,
    ::testing::Values(
        LoadCase{"allurlcheck=true\ninterval=30\nFlashCheck=true\nPlayCheck=true\n"
                 "SoundFile=/home/u/My Sounds/bell, loud.wav\n",
                 true, 30, "30", true, true, "/home/u/My Sounds/bell, loud.wav"},
        // Only "true" in lower case is true.
        LoadCase{"allurlcheck=True\nFlashCheck=TRUE\nPlayCheck=1\n", false, 120, "120", false,
                 false, ""},
        LoadCase{"allurlcheck=\"true\"\nFlashCheck=yes\nPlayCheck=\n", true, 120, "120", false,
                 false, ""},
        // The interval: a whole number as stored, else 120.
        LoadCase{"interval=0120\n", false, 120, "120", false, false, ""},
        LoadCase{"interval=45\n", false, 45, "45", false, false, ""},
        LoadCase{"interval=0\n", false, 0, "0", false, false, ""},
        LoadCase{"interval=+7\n", false, 7, "7", false, false, ""},
        LoadCase{"interval=-5\n", false, -5, "-5", false, false, ""},
        LoadCase{"interval=2147483647\n", false, 2147483647, "2147483647", false, false, ""},
        LoadCase{"interval=2147483648\n", false, 120, "120", false, false, ""},
        LoadCase{"interval=\n", false, 120, "120", false, false, ""},
        LoadCase{"interval=abc\n", false, 120, "120", false, false, ""},
        LoadCase{"interval=12x\n", false, 120, "120", false, false, ""},
        LoadCase{"interval=1.5\n", false, 120, "120", false, false, ""},
        LoadCase{"interval=1,5\n", false, 120, "120", false, false, ""},
        // A key holding only the hand-off of a second start.
        LoadCase{"IE_URL=http://example.org/forum?t=1\n", false, 120, "120", false, false, ""},
        // Names written by hand in any letter case.
        LoadCase{"ALLURLCHECK=true\nInterval=30\nflashcheck=true\nPLAYCHECK=true\n"
                 "soundFILE=/x.wav\n",
                 true, 30, "30", true, true, "/x.wav"}));

TEST_F(SettingsStore, CapitalTrueLoadsFalseAndSavesFalse) {
    WriteGeneral("allurlcheck=True\ninterval=120\nFlashCheck=true\nPlayCheck=false\nSoundFile=\n");
    Start();
    EXPECT_FALSE(Settings.CheckAllAtStart);
    EXPECT_FALSE(Dialog.allurlcheck);
    KeyValueStore store = Store();
    // The dialog took over the false that was loaded, so a save without any change by the user
    // still replaces the stored "True".
    ASSERT_TRUE(SaveSettings(store, Dialog));
    EXPECT_EQ(Saved(File()).Read(QStringLiteral("allurlcheck")), QStringLiteral("false"));
}

// The link to the new passage on Open is on unless the store says "false";
// a save of the dialog leaves the value alone.
TEST_F(SettingsStore, LinkToNewTextIsOnUnlessTurnedOff) {
    // This flag is read the other way round from the older ones: "no" leaves it on, whereas
    // FlashCheck=yes loads as off. The empty case stands for a missing key.
    const struct {
        const char* stored;
        bool on;
    } cases[] = {{"", true},
                 {"LinkToNewText=false\n", false},
                 {"linktonewtext=false\n", false},
                 {"LinkToNewText=true\n", true},
                 {"LinkToNewText=no\n", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // The FlashCheck line is there in each case, so the empty one tests a file without the key
        // and not a file without values.
        WriteGeneral(std::string("FlashCheck=true\n") + c.stored);
        Start();
        EXPECT_EQ(Settings.LinkToNewText, c.on);
        KeyValueStore store = Store();
        ASSERT_TRUE(SaveSettings(store, Dialog));
        // The second load catches a save that drops the key: with the line LinkToNewText=false
        // lost, the setting would come back as on.
        Start();
        EXPECT_EQ(Settings.LinkToNewText, c.on);
    }
}

// A confirmed dialog puts the values to work just as the next start will
// read them back, whatever was typed into the interval box.
TEST_F(SettingsStore, ConfirmedValuesWorkAsTheNextStartReadsThem) {
    WriteGeneral("allurlcheck=true\ninterval=120\nFlashCheck=true\nPlayCheck=false\nSoundFile=\n");
    // The text goes into the file as typed and is turned into a number when it is loaded or
    // applied. "0120" stays "0120" in the file and works as 120; 9999999999 does not fit into 32
    // bits and works as 120.
    const struct {
        const char* typed;
        int32_t interval;
    } cases[] = {{"45", 45}, {"0120", 120}, {"-5", -5},
                 {"", 120},  {"ten", 120},  {"9999999999", 120}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Start();
        Dialog.IntervalText = QString::fromLatin1(c.typed);
        // In the first round these flags all differ from the file, so one that is not carried over
        // shows up in the comparison below.
        Dialog.allurlcheck = false;
        Dialog.FlashCheck = false;
        Dialog.PlayCheck = true;
        Dialog.SoundFile = QStringLiteral("/sounds/ding.wav");
        KeyValueStore store = Store();
        ASSERT_TRUE(SaveSettings(store, Dialog));
        EXPECT_EQ(Saved(File()).Read(QStringLiteral("interval")), QString::fromLatin1(c.typed));
        // Kept apart from Settings, because the next Start resets that one and the two are then
        // compared.
        AppSettings confirmed = Settings;
        ApplySetupValues(Dialog, confirmed);
        EXPECT_EQ(confirmed.CheckInterval, c.interval);

        Start();
        EXPECT_EQ(Settings.CheckAllAtStart, confirmed.CheckAllAtStart);
        EXPECT_EQ(Settings.CheckInterval, confirmed.CheckInterval);
        EXPECT_EQ(Settings.FlashEnabled, confirmed.FlashEnabled);
        EXPECT_EQ(Settings.SoundEnabled, confirmed.SoundEnabled);
        EXPECT_EQ(confirmed.SoundFileName, QStringLiteral("/sounds/ding.wav"));
    }
}

TEST_F(SettingsStore, SavesTheDialogTextsExactlyAsTheyStand) {
    // These texts hold what a settings file could lose or misread: blanks at the ends,
    // backslashes, quotes, a comma, a semicolon, an equals sign, letters beyond ASCII, and the "@"
    // form to which QSettings gives a meaning of its own.
    const QString texts[] = {
        QString(),
        QStringLiteral(" 12 "),
        QStringLiteral("twelve"),
        QStringLiteral("C:\\Program Files\\Sounds\\ding, \"dong\".wav"),
        QString::fromUtf8("/home/üser/Klänge/日本; a=b.wav"),
        QStringLiteral("@Invalid()"),
    };
    for (const QString& text : texts) {
        SetupValues dialog;
        dialog.IntervalText = text;
        dialog.SoundFile = text;
        KeyValueStore store = Store();
        ASSERT_TRUE(SaveSettings(store, dialog));
        const KeyValueStore saved = Saved(File());
        // The names are spelled differently from the saved ones on purpose, since reading ignores
        // letter case.
        EXPECT_EQ(saved.Read(QStringLiteral("InterVal")), text);
        EXPECT_EQ(saved.Read(QStringLiteral("soundfile")), text);
        Start();
        // Only the sound file is compared after a load. The interval text does not survive one
        // unchanged: "twelve" would come back as "120".
        EXPECT_EQ(Dialog.SoundFile, text);
    }
}

TEST_F(SettingsStore, SaveLeavesOneSpellingOfEachNameAndKeepsTheHandOff) {
    // Two spellings of allurlcheck are stored, both false, and the dialog then sets it to true, so
    // an old line that stayed behind would be seen.
    WriteGeneral("ALLURLCHECK=false\nallurlCheck=false\nInterVal=30\nflashcheck=false\n"
                 "PLAYCHECK=true\nsoundfile=/old.wav\nIE_URL=http://example.org/a b\n");
    Start();
    EXPECT_EQ(Settings.CheckInterval, 30);
    EXPECT_TRUE(Settings.SoundEnabled);
    Dialog.allurlcheck = true;
    KeyValueStore store = Store();
    ASSERT_TRUE(SaveSettings(store, Dialog));
    // One line is left for each name, in the spelling that the save uses. IE_URL is not a dialog
    // value and stays as it was, while NotifyCheck was not stored and is written with its default.
    EXPECT_EQ(ReadFileBytes(File()), "[General]\n"
                                     "FlashCheck=false\n"
                                     "IE_URL=http://example.org/a b\n"
                                     "NotifyCheck=true\n"
                                     "PlayCheck=true\n"
                                     "SoundFile=/old.wav\n"
                                     "allurlcheck=true\n"
                                     "interval=30\n");
    EXPECT_EQ(Saved(File()).ReadHandOffUrl(), QStringLiteral("http://example.org/a b"));
}

TEST_F(SettingsStore, DamagedFileLoadsWhatItCan) {
    // The length is given because it takes in the literal's closing zero byte: 29 characters and
    // the zero make 30. WriteGeneral has already put a proper section header in front, so the
    // values below still belong to it.
    WriteGeneral(std::string("\x01\x02\xff\xfe garbage without a value\n", 30) +
                 "[General\n" // section never closed
                 "=a value without a name\n"
                 "interval=\\x34\\x35\n"
                 "PlayCheck=true ; and a comment\n"
                 "allurlcheck=\"true\n"); // quote never closed: swallows the rest
    Start();
    // The file holds the escapes \x34\x35, which stand for the characters 4 and 5. PlayCheck is
    // true because the text from the semicolon on is cut off, and the value with the open quote is
    // not exactly "true".
    EXPECT_EQ(Settings.CheckInterval, 45);
    EXPECT_TRUE(Settings.SoundEnabled);
    EXPECT_FALSE(Settings.CheckAllAtStart);

    // Random bytes: nothing usable, and start-up goes on.
    std::mt19937 random(4);
    std::string noise(64 * 1024, '\0');
    for (char& byte : noise) {
        byte = static_cast<char>(random());
    }
    WriteFileBytes(File(), noise);
    Start();
    EXPECT_EQ(Settings.CheckInterval, 120);

    // A save over a damaged file works, and its values read back.
    KeyValueStore store = Store();
    ASSERT_TRUE(SaveSettings(store, SetupValues{}));
    Start();
    EXPECT_EQ(Settings.CheckInterval, 120);
    EXPECT_TRUE(Settings.FlashEnabled);
}

TEST_F(SettingsStore, UnwritableStoreSavesNothingAndLoadsNothing) {
    // A plain file in the place of the folder stops the save even for root, whom file modes would
    // not hold back.
    WriteFileBytes(Dir / "Postwarden", "a file where the folder should be");
    KeyValueStore store = Store();
    SetupValues dialog;
    dialog.IntervalText = QStringLiteral("45");
    EXPECT_FALSE(SaveSettings(store, dialog));
    EXPECT_EQ(ReadFileBytes(Dir / "Postwarden"), "a file where the folder should be");

    // A failed save leaves nothing to load, so this start has to give the same values as the very
    // first one.
    Start();
    ExpectInitial(Settings);
    ExpectDialogDefaults(Dialog);
}

TEST_F(SettingsStore, StoreInTheUsersConfigFolder) {
    // Set before the store is made, so that the store without a path ends up in the temporary
    // folder and not in the configuration of whoever runs the tests.
    ScopedEnv xdg("XDG_CONFIG_HOME", EnvPath(Dir.Path()));
    KeyValueStore store;
    ASSERT_TRUE(SaveSettings(store, SetupValues{}));
    EXPECT_TRUE(fs::is_regular_file(File()));
}

TEST_F(SettingsStore, DesktopNotificationIsOnUnlessStoredOff) {
    // A missing key means on, but a stored value has to be exactly "true" to count as on. That
    // makes "False" turn this setting off, while LinkToNewText stays on for a value such as "no".
    const struct {
        const char* values;
        bool on;
    } cases[] = {
        // A file from before the setting existed: on, as a first start.
        {"FlashCheck=true\ninterval=120\n", true},
        {"NotifyCheck=true\n", true},
        {"NotifyCheck=false\n", false},
        {"NotifyCheck=False\n", false}, // read as every boolean: exactly "true"
        {"notifycheck=false\n", false}, // names match without regard to case
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        WriteGeneral(c.values);
        Start();
        EXPECT_EQ(Settings.DesktopNotify, c.on);
        EXPECT_EQ(Dialog.NotifyCheck, c.on);
    }
    // Turned off in the dialog and confirmed: stored, and the running
    // program takes it at once like the other confirmed values.
    SetupValues off;
    off.NotifyCheck = false;
    KeyValueStore store = Store();
    ASSERT_TRUE(SaveSettings(store, off));
    EXPECT_NE(ReadFileBytes(File()).find("NotifyCheck=false\n"), std::string::npos);
    // Applying is checked on settings that were never loaded, so the result comes from the dialog
    // values and not from the file just saved.
    AppSettings running;
    ApplySetupValues(off, running);
    EXPECT_FALSE(running.DesktopNotify);
    Start();
    EXPECT_FALSE(Settings.DesktopNotify);
}

TEST(StartupEntryUpdate, FollowsTheStartupBox) {
    TempDir dir;
    StartupEntry entry(QPath(dir / "autostart/Postwarden.desktop"));
    const QString running = StartupEntry::RunningExecutable();
    // /proc/self/exe is a link to the running program; canonical follows it to the real path,
    // which is what the entry has to start.
    EXPECT_EQ(running.toStdString(), fs::canonical("/proc/self/exe").string());

    SetupValues dialog;
    ASSERT_TRUE(dialog.StartupCheck) << "checked at every start";
    ASSERT_TRUE(UpdateStartupEntry(dialog, entry));
    // The test does not create the autostart folder, so the update has to do that too. The path of
    // the test program differs between builds, which is why the expected Exec text is made with
    // ExecValue.
    EXPECT_EQ(ReadFileBytes(dir / "autostart/Postwarden.desktop"),
              "[Desktop Entry]\nType=Application\nName=Postwarden\nExec=" +
                  StartupEntry::ExecValue(running).toStdString() + "\n");

    dialog.StartupCheck = false;
    ASSERT_TRUE(UpdateStartupEntry(dialog, entry));
    EXPECT_FALSE(entry.Exists());
    EXPECT_TRUE(UpdateStartupEntry(dialog, entry)) << "removing a missing entry is no error";

    dialog.StartupCheck = true;
    // After the removal the same entry object has to be able to write the file again.
    ASSERT_TRUE(UpdateStartupEntry(dialog, entry));
    EXPECT_TRUE(entry.Exists());
}

} // namespace
