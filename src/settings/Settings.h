#pragma once

#include "monitor/Tick.h"

#include <QString>

#include <cstdint>
#include <span>

class KeyValueStore;
class StartupEntry;

// The Config dialog's six values, which double as the working copy that is
// written back to the store. Defaults are the dialog's own.
struct SetupValues {
    bool StartupCheck = true;
    bool allurlcheck = true;
    QString IntervalText = QString::number(DefaultCheckInterval);
    bool FlashCheck = true;
    bool PlayCheck = false;
    QString SoundFile;
    bool NotifyCheck = true; // "Desktop notification"

    bool operator==(const SetupValues&) const = default;
};

// The settings the running program uses. Loaded at start, and taken over
// from the Config dialog when the user confirms it.
struct AppSettings {
    bool CheckAllAtStart = false;
    int32_t CheckInterval = DefaultCheckInterval; // in ticks
    // Until something is stored the alerts work as the Config dialog shows
    // them; a new user's first change must not pass in silence.
    bool FlashEnabled = SetupValues{}.FlashCheck;
    bool SoundEnabled = SetupValues{}.PlayCheck;
    // The file the alert plays; the Config dialog's box shows it and its OK
    // puts a newly chosen one to work.
    QString SoundFileName;
    // A desktop notification names the topics that changed; on unless the
    // user turned it off.
    bool DesktopNotify = SetupValues{}.NotifyCheck;
    // Open on a new topic takes the browser to the first new passage (a
    // text fragment after the address). Kept in the store as
    // "LinkToNewText"; only "false" turns it off. The Config dialog has no
    // box for it.
    bool LinkToNewText = true;
};

// One stored setting: its name as written and as read (the store matches
// names without regard to case, so the two spellings name one value), the
// Config dialog's control that shows it (by object name), its parse rule,
// and the dialog value it fills (Flag for a check box, Text otherwise). Its
// default is that value's initial one in SetupValues. Load, save and the
// dialog go by these rows, so a new setting is one row, one SetupValues
// field and its control.
struct SettingRow {
    enum class Rule {
        Flag, // exactly "true" is true: "True" and "1" are false
        // A flag that came later than the first stores: missing, it keeps
        // its default; stored, it reads as Flag does.
        LaterFlag,
        Interval, // a whole number, shown as such ("0120" as "120"); else the default
        Text,     // as it stands
    };
    QString Written;
    QString Read;
    QString Control;
    Rule Parse;
    bool SetupValues::*Flag = nullptr;
    QString SetupValues::*Text = nullptr;
};
std::span<const SettingRow> SettingRows();

// Loads the store into the in-memory settings and the dialog values. No
// store: the dialog keeps what it holds and the settings take it over, as
// its OK would. A missing or unusable value loads as
// false, the empty text, or for the interval (unless a whole number)
// DefaultCheckInterval. Never fails.
void LoadSettings(KeyValueStore& store, AppSettings& settings, SetupValues& dialog);

// What the confirmed Config dialog means for the running program: every
// setting as the next start would load it from these values (an interval
// text that is no whole number gives DefaultCheckInterval). The interval
// counts from the next countdown reset.
void ApplySetupValues(const SetupValues& dialog, AppSettings& settings);

// Shows in the dialog whether the start-at-login entry exists, once a store
// exists; before that (a first run) the box keeps what it shows.
void ShowStartupEntry(const KeyValueStore& store, const StartupEntry& entry, SetupValues& dialog);

// Writes the dialog values to the store, the interval text as it stands.
// False when the store cannot be written; then nothing is written and the
// caller goes on without a message.
bool SaveSettings(KeyValueStore& store, const SetupValues& dialog);

// Writes the start-at-login entry for the running executable when
// StartupCheck is set, else removes it. False when the entry cannot be
// changed; nothing is reported to the user.
bool UpdateStartupEntry(const SetupValues& dialog, StartupEntry& entry);
