#pragma once

#include <filesystem>

// Makes every save of the data file fail, for root too: a folder where the
// save lays out its temporary file (not empty, so that a failed save's
// clean-up cannot remove it).
void BreakSaves(const std::filesystem::path& dataFile);
// Lets saves succeed again.
void MendSaves(const std::filesystem::path& dataFile);
