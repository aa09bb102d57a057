/*
 * Creates a randomly named folder and removes it with its contents, and reads and writes whole
 * files as unchanged bytes.
 */
#include "support/TempDir.h"

#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

TempDir::TempDir() {
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("postwarden-test-" + std::to_string(random()));
        // Gives false when the folder already exists, so one left by another run is not shared and
        // the next random number is tried.
        if (std::filesystem::create_directory(candidate)) {
            Dir = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A test may have taken away the owner's rights on the folder, which would stop the removal.
    // Errors are ignored, as a destructor must not throw.
    std::filesystem::permissions(Dir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(Dir, ignored);
}

std::string ReadFileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
