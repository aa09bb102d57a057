#include "settings/Settings.h"

#include "platform/KeyValueStore.h"
#include "platform/StartupEntry.h"

#include <optional>

namespace {

const QString TrueText = QStringLiteral("true");
const QString FalseText = QStringLiteral("false");
const QString LinkToNewTextName = QStringLiteral("LinkToNewText");

int32_t IntervalFromText(const QString& text) {
    // A whole decimal number in 32 bits. Anything else would leave the
    // interval at 0, which fetches every topic about once a second. A
    // negative count is kept: topics then come due only when the user asks
    // for a check.
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? static_cast<int32_t>(value) : DefaultCheckInterval;
}

using Rule = SettingRow::Rule;

const SettingRow Rows[] = {
    {QStringLiteral("allurlcheck"), QStringLiteral("allurlCheck"), QStringLiteral("allurlcheck"),
     Rule::Flag, &SetupValues::allurlcheck},
    {QStringLiteral("interval"), QStringLiteral("InterVal"), QStringLiteral("FlatComboBox1"),
     Rule::Interval, nullptr, &SetupValues::IntervalText},
    {QStringLiteral("FlashCheck"), QStringLiteral("FlashCheck"), QStringLiteral("FlashCheck"),
     Rule::Flag, &SetupValues::FlashCheck},
    {QStringLiteral("PlayCheck"), QStringLiteral("PlayCheck"), QStringLiteral("PlayCheck"),
     Rule::Flag, &SetupValues::PlayCheck},
    {QStringLiteral("SoundFile"), QStringLiteral("soundfile"), QStringLiteral("SoundFile"),
     Rule::Text, nullptr, &SetupValues::SoundFile},
    {QStringLiteral("NotifyCheck"), QStringLiteral("NotifyCheck"), QStringLiteral("NotifyCheck"),
     Rule::LaterFlag, &SetupValues::NotifyCheck},
};

// A missing value loads as false, the empty text, for the interval the
// default, and for a later flag its default.
void LoadRow(const SettingRow& row, const std::optional<QString>& stored, SetupValues& dialog) {
    switch (row.Parse) {
    case Rule::Flag:
        dialog.*row.Flag = stored == TrueText;
        break;
    case Rule::LaterFlag:
        dialog.*row.Flag = stored ? *stored == TrueText : SetupValues{}.*row.Flag;
        break;
    case Rule::Interval:
        dialog.*row.Text =
            QString::number(stored ? IntervalFromText(*stored) : DefaultCheckInterval);
        break;
    case Rule::Text:
        dialog.*row.Text = stored.value_or(QString());
        break;
    }
}

QString StoredText(const SettingRow& row, const SetupValues& dialog) {
    if (row.Flag)
        return dialog.*row.Flag ? TrueText : FalseText;
    return dialog.*row.Text; // the interval as typed, unchecked
}

} // namespace

std::span<const SettingRow> SettingRows() {
    return Rows;
}

void LoadSettings(KeyValueStore& store, AppSettings& settings, SetupValues& dialog) {
    // On the first start (no store yet) the program works as the dialog
    // shows it, so the topics of a data file brought along are checked at
    // once too.
    if (store.Exists()) {
        for (const SettingRow& row : Rows)
            LoadRow(row, store.Read(row.Read), dialog);
        settings.LinkToNewText = store.Read(LinkToNewTextName) != FalseText;
    }
    ApplySetupValues(dialog, settings);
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
    KeyValueStore::Values values;
    for (const SettingRow& row : Rows)
        values.emplace_back(row.Written, StoredText(row, dialog));
    return store.Write(values);
}

bool UpdateStartupEntry(const SetupValues& dialog, StartupEntry& entry) {
    if (dialog.StartupCheck) {
        return entry.Write(StartupEntry::RunningExecutable());
    }
    return entry.Remove();
}
