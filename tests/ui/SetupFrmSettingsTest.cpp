/*
 * Clicks through the setup dialog and checks what OK and Cancel do to the settings file, the
 * start-at-login entry and the settings in memory. The fixture gives the dialog an accept hook
 * that takes one snapshot of its values and hands it to all three. Each test loads the store into
 * the dialog with Start, shows it, edits controls by object name and clicks a button. Both files
 * lie in a temporary folder, so finding them there or not afterwards is the test's own doing.
 */
#include "ui/TSetupFrm.h"

#include "platform/KeyValueStore.h"
#include "platform/StartupEntry.h"
#include "settings/Settings.h"
#include "ui/BlinkControl.h"

#include "support/TempDir.h"
#include "support/gui/MainFrmTestSupport.h"
#include "support/gui/TrayTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>

using namespace TrayTest;
using MainFrmTest::Child;

namespace {

// The dialog wired to a settings file and a start-at-login entry of the
// test's own, the way the program wires it.
struct SetupFrmSettingsFixture : testing::Test {
    SetupFrmSettingsFixture()
        : storeFile(dir / "Postwarden.conf"), entryFile(dir / "autostart" / "Postwarden.desktop"),
          store(QString::fromStdString(storeFile.string())),
          entry(QString::fromStdString(entryFile.string())), dialog(tray) {
        // One snapshot serves all three targets, so they cannot disagree. The tests look at the
        // results straight after the click, so the hook has to run before click returns.
        dialog.OnAccepted = [this] {
            const SetupValues values = dialog.Values();
            UpdateStartupEntry(values, entry);
            SaveSettings(store, values);
            ApplySetupValues(values, settings);
        };
    }

    void Start() {
        // Seeds the values from the dialog, so that a field the load does not set goes back into
        // the dialog as it was.
        SetupValues values = dialog.Values();
        LoadSettings(store, settings, values);
        dialog.SetValues(values);
    }

    void EditEverything() {
        // Each edit differs from the state of a new dialog, so a stored value cannot be a default
        // that slipped through. The sound file is not edited, which is why the OK test expects it
        // stored as empty text.
        Child<QCheckBox>(dialog, "StartupCheck")->setChecked(false);
        Child<QCheckBox>(dialog, "allurlcheck")->setChecked(false);
        Child<QComboBox>(dialog, "FlatComboBox1")->setEditText(QStringLiteral("45"));
        Child<QCheckBox>(dialog, "FlashCheck")->setChecked(false);
        Child<QCheckBox>(dialog, "PlayCheck")->setChecked(true);
    }

    std::string Stored(const char* name) const {
        // The marker keeps an absent key apart from a key stored with empty text.
        return store.Read(QString::fromLatin1(name))
            .value_or(QStringLiteral("<missing>"))
            .toStdString();
    }

    // The order matters: the paths need dir, store and entry need the paths, and dialog needs
    // tray. Destruction runs backwards, so the dialog goes first, while everything its hook uses
    // still exists.
    TempDir dir;
    std::filesystem::path storeFile;
    std::filesystem::path entryFile;
    KeyValueStore store;
    StartupEntry entry;
    NoBlink tray;
    AppSettings settings;
    TSetupFrm dialog;
};

TEST_F(SetupFrmSettingsFixture, CancelWritesNothingAndKeepsTheEditsInTheDialog) {
    Start();
    dialog.show();
    EditEverything();
    Child<QPushButton>(dialog, "FlatButton3")->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(std::filesystem::exists(storeFile)) << "nothing stored";
    EXPECT_FALSE(std::filesystem::exists(entryFile)) << "the login entry untouched";

    dialog.show();
    const SetupValues shown = dialog.Values();
    EXPECT_FALSE(shown.StartupCheck);
    EXPECT_EQ(shown.IntervalText, QStringLiteral("45"));
    EXPECT_TRUE(shown.PlayCheck);
    dialog.hide();
}

TEST_F(SetupFrmSettingsFixture, CancelLeavesAnExistingFileAsItWas) {
    ASSERT_TRUE(store.Write({{QStringLiteral("allurlcheck"), QStringLiteral("true")},
                             {QStringLiteral("interval"), QStringLiteral("60")},
                             {QStringLiteral("FlashCheck"), QStringLiteral("true")},
                             {QStringLiteral("PlayCheck"), QStringLiteral("false")},
                             {QStringLiteral("SoundFile"), QString()}}));
    ASSERT_TRUE(entry.Write(QStringLiteral("/opt/postwarden/postwarden")));
    // Whole bytes are compared, so a rewrite that keeps the values but changes their layout fails
    // too.
    const std::string before = ReadFileBytes(storeFile);
    const std::string entryBefore = ReadFileBytes(entryFile);
    Start();
    // 60 is not the dialog's initial 120, so it must have come from the file.
    EXPECT_EQ(dialog.Values().IntervalText, QStringLiteral("60"));

    dialog.show();
    EditEverything();
    Child<QPushButton>(dialog, "FlatButton3")->click();
    EXPECT_EQ(ReadFileBytes(storeFile), before);
    EXPECT_EQ(ReadFileBytes(entryFile), entryBefore);
}

TEST_F(SetupFrmSettingsFixture, OkStoresTheControlsTheLoginEntryAndTheRunningSettings) {
    Start();
    dialog.show();
    EditEverything();
    Child<QPushButton>(dialog, "FlatButton1")->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(Stored("allurlcheck"), "false");
    EXPECT_EQ(Stored("interval"), "45");
    EXPECT_EQ(Stored("FlashCheck"), "false");
    EXPECT_EQ(Stored("PlayCheck"), "true");
    EXPECT_EQ(Stored("SoundFile"), "");
    EXPECT_FALSE(std::filesystem::exists(entryFile)) << "unchecked: no login entry";
    // In force at once, as the next start would load them.
    EXPECT_FALSE(settings.CheckAllAtStart);
    EXPECT_EQ(settings.CheckInterval, 45);
    EXPECT_FALSE(settings.FlashEnabled);
    EXPECT_TRUE(settings.SoundEnabled);

    // Confirming again with the box checked writes the entry again.
    dialog.show();
    Child<QCheckBox>(dialog, "StartupCheck")->setChecked(true);
    Child<QPushButton>(dialog, "FlatButton1")->click();
    EXPECT_TRUE(std::filesystem::exists(entryFile));

    // The next start loads what OK stored.
    AppSettings next;
    // Fresh objects, not the dialog's: 45 can reach them only through the store.
    SetupValues values;
    LoadSettings(store, next, values);
    EXPECT_EQ(next.CheckInterval, 45);
    EXPECT_FALSE(next.FlashEnabled);
    EXPECT_TRUE(next.SoundEnabled);
    EXPECT_EQ(values.IntervalText, QStringLiteral("45"));
}

TEST_F(SetupFrmSettingsFixture, OkWithAnUnwritableStoreClosesQuietly) {
    // A folder where the file should be: the store cannot be written.
    std::filesystem::create_directories(storeFile);
    Start();
    dialog.show();
    EditEverything();
    Child<QPushButton>(dialog, "FlatButton1")->click();
    // Runs the event loop for a moment, so that anything queued by the failed write happens before
    // the checks.
    QTest::qWait(200);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(std::filesystem::is_directory(storeFile));
}

} // namespace
