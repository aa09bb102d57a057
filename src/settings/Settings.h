#pragma once

#include <QString>

#include <cstdint>

class KeyValueStore;
class StartupEntry;

// The settings the running program uses. Loaded once at start; a change in
// the Config dialog is stored at once but takes effect at the next start.
struct AppSettings {
    bool CheckAllAtStart = false;
    int32_t CheckInterval = 120; // in ticks of 500 ms
    bool FlashEnabled = false;
    bool SoundEnabled = false;
    QString SoundFileName;
};

// The Config dialog's six values, which double as the working copy that is
// written back to the store. Defaults are the dialog's own.
struct SetupValues {
    bool StartupCheck = true;
    bool allurlcheck = true;
    QString IntervalText = QStringLiteral("120");
    bool FlashCheck = true;
    bool PlayCheck = false;
    QString SoundFile;
};

void LoadSettings(KeyValueStore& store, AppSettings& settings, SetupValues& dialog);
void SaveSettings(KeyValueStore& store, const SetupValues& dialog);
void UpdateStartupEntry(const SetupValues& dialog, StartupEntry& entry);
