// LoadTopics on arbitrary file content: it either loads or raises FileError,
// never crashes, and whatever it loaded saves and loads back the same.
#include "topics/FileError.h"
#include "topics/TopicFile.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {
// The folder is made on the first call and reused by later inputs. The process id in its name
// keeps fuzzers running side by side off each other's file.
std::filesystem::path Folder() {
    static const std::filesystem::path folder = [] {
        auto p = std::filesystem::temp_directory_path() /
                 ("postwarden-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    return folder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto file = Folder() / "postwarden.dat";
    {
        // The enclosing block closes the stream, so the bytes are written out before LoadTopics
        // opens the file.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    TopicArray topics;
    try {
        LoadTopics(topics, file);
    } catch (const FileError&) {
    }
    // Runs after a refused load too, with whatever records were taken over before the error.
    SaveTopics(topics, file);
    TopicArray again;
    // Outside any try on purpose: a FileError on a file just saved must end the run as a failure.
    LoadTopics(again, file);
    if (again.size() != topics.size()) {
        std::abort();
    }
    for (size_t i = 0; i < topics.size(); ++i) {
        if (again[i].Name != topics[i].Name || again[i].LastText != topics[i].LastText ||
            again[i].Countdown != topics[i].Countdown) {
            std::abort();
        }
    }
    return 0;
}
