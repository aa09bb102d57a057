#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

// A file or stream operation that failed. The message names the file and
// what went wrong, so a caller can show it as it stands.
class FileError : public std::runtime_error {
public:
    FileError(const std::filesystem::path& file, const std::string& what)
        : std::runtime_error(file.string() + ": " + what), File(file) {}

    std::filesystem::path File;
};
