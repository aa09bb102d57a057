#pragma once

#include "settings/Settings.h"

#include <ostream>

// Lets a failed comparison of dialog values say which value differs.
inline void PrintTo(const SetupValues& v, std::ostream* out) {
    *out << "{StartupCheck " << v.StartupCheck << ", allurlcheck " << v.allurlcheck
         << ", interval \"" << v.IntervalText.toStdString() << "\", FlashCheck " << v.FlashCheck
         << ", PlayCheck " << v.PlayCheck << ", SoundFile \"" << v.SoundFile.toStdString()
         << "\", NotifyCheck " << v.NotifyCheck << "}";
}
