#include "settings/Settings.h"

#include "platform/KeyValueStore.h"
#include "platform/StartupEntry.h"

namespace {

// The names are read and written in different spellings; the store
// matches them without regard to case, so each pair names one value.
const QString AllUrlCheckWritten = QStringLiteral("allurlcheck");
const QString AllUrlCheckRead = QStringLiteral("allurlCheck");
const QString IntervalWritten = QStringLiteral("interval");
const QString IntervalRead = QStringLiteral("InterVal");
const QString FlashCheckName = QStringLiteral("FlashCheck");
const QString PlayCheckName = QStringLiteral("PlayCheck");
const QString SoundFileWritten = QStringLiteral("SoundFile");
const QString SoundFileRead = QStringLiteral("soundfile");
const QString NotifyCheckName = QStringLiteral("NotifyCheck");

const QString TrueText = QStringLiteral("true");
const QString FalseText = QStringLiteral("false");

bool ReadBoolean(const KeyValueStore& store, const QString& name) {
    return store.Read(name) == TrueText; // exactly "true": "True" and "1" are false
}

int32_t IntervalFromText(const QString& text) {
    // A whole decimal number in 32 bits. Anything else would leave the
    // interval at 0, which fetches every topic about once a second. A
    // negative count is kept: topics then come due only when the user asks
    // for a check.
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? static_cast<int32_t>(value) : DefaultCheckInterval;
}

// Settings added later than the others are on when missing: a store
// written before they existed keeps them at their default.
bool ReadBooleanOn(const KeyValueStore& store, const QString& name) {
    const std::optional<QString> text = store.Read(name);
    return !text || *text == TrueText;
}

int32_t ReadInterval(const KeyValueStore& store) {
    const std::optional<QString> text = store.Read(IntervalRead);
    return text ? IntervalFromText(*text) : DefaultCheckInterval;
}

const QString& BooleanText(bool value) {
    return value ? TrueText : FalseText;
}

} // namespace

void LoadSettings(KeyValueStore& store, AppSettings& settings, SetupValues& dialog) {
    if (!store.Exists()) {
        // The first start: the program works as the dialog shows it, so the
        // topics of a data file brought along are checked at once too.
        ApplySetupValues(dialog, settings);
        return;
    }
    settings.CheckAllAtStart = ReadBoolean(store, AllUrlCheckRead);
    settings.CheckInterval = ReadInterval(store);
    settings.FlashEnabled = ReadBoolean(store, FlashCheckName);
    settings.SoundEnabled = ReadBoolean(store, PlayCheckName);
    settings.SoundFileName = store.Read(SoundFileRead).value_or(QString());
    settings.DesktopNotify = ReadBooleanOn(store, NotifyCheckName);

    dialog.allurlcheck = settings.CheckAllAtStart;
    dialog.FlashCheck = settings.FlashEnabled;
    dialog.PlayCheck = settings.SoundEnabled;
    dialog.IntervalText = QString::number(settings.CheckInterval); // "0120" shows as "120"
    dialog.SoundFile = settings.SoundFileName;
    dialog.NotifyCheck = settings.DesktopNotify;
}

void ApplySetupValues(const SetupValues& dialog, AppSettings& settings) {
    settings.CheckAllAtStart = dialog.allurlcheck;
    settings.CheckInterval = IntervalFromText(dialog.IntervalText);
    settings.FlashEnabled = dialog.FlashCheck;
    settings.SoundEnabled = dialog.PlayCheck;
    settings.SoundFileName = dialog.SoundFile;
    settings.DesktopNotify = dialog.NotifyCheck;
}

void ShowStartupEntry(const KeyValueStore& store, const StartupEntry& entry, SetupValues& dialog) {
    // On a first run the box is checked, and an OK creates the entry.
    if (store.Exists()) {
        dialog.StartupCheck = entry.Exists();
    }
}

bool SaveSettings(KeyValueStore& store, const SetupValues& dialog) {
    return store.Write({
        {AllUrlCheckWritten, BooleanText(dialog.allurlcheck)},
        {IntervalWritten, dialog.IntervalText}, // as typed, unchecked
        {FlashCheckName, BooleanText(dialog.FlashCheck)},
        {PlayCheckName, BooleanText(dialog.PlayCheck)},
        {SoundFileWritten, dialog.SoundFile},
        {NotifyCheckName, BooleanText(dialog.NotifyCheck)},
    });
}

bool UpdateStartupEntry(const SetupValues& dialog, StartupEntry& entry) {
    if (dialog.StartupCheck) {
        return entry.Write(StartupEntry::RunningExecutable());
    }
    return entry.Remove();
}
