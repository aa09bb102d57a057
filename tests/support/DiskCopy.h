#pragma once

#include <filesystem>
#include <string>

// A copy of `file` under a name not used before, beside it. QSettings keeps
// one parsed copy of each file per process and parses a file again only
// once it changed on the disk; reading a fresh copy sees what is on the
// disk, as another process would. No file: a name where none is.
inline std::filesystem::path DiskCopy(const std::filesystem::path& file) {
    static int count = 0;
    const std::filesystem::path copy =
        file.parent_path() / ("copy-" + std::to_string(++count) + "-" + file.filename().string());
    std::error_code ignored;
    if (std::filesystem::is_regular_file(file, ignored)) {
        std::filesystem::copy_file(file, copy);
    }
    return copy;
}
