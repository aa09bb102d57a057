/*
 * Blocks a path by putting a directory with one file in it there, and unblocks it by removing the
 * whole directory.
 */
#include "support/SaveBreaker.h"

#include "support/TempDir.h"

namespace {

std::filesystem::path TemporaryFileOf(const std::filesystem::path& dataFile) {
    std::filesystem::path temporary = dataFile;
    // Appends to the full name, so "a.ini" gives "a.ini.tmp" and not "a.tmp".
    temporary += ".tmp";
    return temporary;
}

} // namespace

void BreakSaves(const std::filesystem::path& dataFile) {
    const std::filesystem::path blocker = TemporaryFileOf(dataFile);
    std::filesystem::create_directory(blocker);
    WriteFileBytes(blocker / "x", "x");
}

void MendSaves(const std::filesystem::path& dataFile) {
    std::filesystem::remove_all(TemporaryFileOf(dataFile));
}
