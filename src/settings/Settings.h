#pragma once

#include "monitor/Tick.h"

#include <QString>

#include <cstdint>

class KeyValueStore;
class StartupEntry;

// The settings the running program uses. Loaded once at start; a change in
// the Config dialog is stored at once but takes effect at the next start.
struct AppSettings {
    bool CheckAllAtStart = false;
    int32_t CheckInterval = DefaultCheckInterval; // in ticks
    bool FlashEnabled = false;
    bool SoundEnabled = false;
    QString SoundFileName;
};

// The Config dialog's six values, which double as the working copy that is
// written back to the store. Defaults are the dialog's own.
struct SetupValues {
    bool StartupCheck = true;
    bool allurlcheck = true;
    QString IntervalText = QString::number(DefaultCheckInterval);
    bool FlashCheck = true;
    bool PlayCheck = false;
    QString SoundFile;
};

// Loads the store into the in-memory settings and the dialog values. No
// store: both keep what they hold. A missing or unusable value loads as
// false, the empty text, or for the interval (unless a whole number)
// DefaultCheckInterval. Never fails.
void LoadSettings(KeyValueStore& store, AppSettings& settings, SetupValues& dialog);

// Writes the dialog values to the store, the interval text as it stands.
// False when the store cannot be written; then nothing is written and the
// caller goes on without a message.
bool SaveSettings(KeyValueStore& store, const SetupValues& dialog);

// Writes the start-at-login entry for the running executable when
// StartupCheck is set, else removes it. False when the entry cannot be
// changed; nothing is reported to the user.
bool UpdateStartupEntry(const SetupValues& dialog, StartupEntry& entry);
