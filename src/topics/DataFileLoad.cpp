/*
 * Loads the topic data file and settles whether a later save may replace it. Load first notes
 * whether the folder can take a save, then tests that an existing file opens, then reads it
 * through LoadTopics. An exception or bytes left over after the records mark the file damaged, and
 * KeepCopy sets a copy beside it under a name from DamagedCopyName. Without that copy
 * MayReplaceFile answers false.
 */
#include "topics/DataFileLoad.h"

#include "topics/TopicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <unistd.h>

namespace {

constexpr int MaxCopyNumber = 9999;

// Copies `file` to the first free damaged-copy name. A name that turns up
// between the test and the copy is skipped, never written over.
std::filesystem::path KeepCopy(const std::filesystem::path& file, std::string& error) {
    // Only a name taken in the meantime leads to another round, which looks up a free name anew;
    // after three such rounds no copy is made.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::filesystem::path target = DataFileLoad::DamagedCopyName(file);
        if (target.empty()) {
            error = "no free name for a copy of the damaged file";
            return {};
        }
        std::error_code ec;
        if (std::filesystem::copy_file(file, target, std::filesystem::copy_options::none, ec)) {
            return target;
        }
        if (ec != std::errc::file_exists) {
            error = "the damaged file could not be copied";
            if (ec) {
                error += ": " + ec.message();
            }
            std::error_code ignored;                  // keeps the copy's own error for the message
            std::filesystem::remove(target, ignored); // no half copy left behind
            return {};
        }
    }
    error = "no free name for a copy of the damaged file";
    return {};
}

// Why the file cannot be opened for reading; empty when it can.
std::string WhyUnreadable(const std::filesystem::path& file) {
    std::error_code ec;
    // Opening a folder with "rb" can succeed on Linux and fail only at the first read, so folders
    // are sorted out first.
    if (std::filesystem::is_directory(file, ec)) {
        return "it is a folder";
    }
    std::FILE* stream = std::fopen(file.string().c_str(), "rb");
    if (stream == nullptr) {
        return std::strerror(errno);
    }
    std::fclose(stream);
    return {};
}

std::string Describe(const TopicFileShape& shape) {
    const std::string after = std::to_string(shape.BytesAfter);
    // A count of -1 with 40 bytes behind the header gives "the record count is -1, but 40 more
    // bytes follow the header".
    if (shape.Count <= 0) {
        return "the record count is " + std::to_string(shape.Count) + ", but " + after +
               " more bytes follow the header";
    }
    return after + " bytes follow the last of its " + std::to_string(shape.Count) + " records";
}

} // namespace

std::string DataFileLoad::WhyNotWritable(const std::filesystem::path& file) {
    std::filesystem::path target = file;
    try {
        target = FollowLinks(file);
    } catch (const std::exception&) {
        // A broken link: the save then fails at the link itself.
    }
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    // A save makes a temporary file there and renames it over the data file.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        const int error = errno;
        return folder.string() + ": " + std::strerror(error);
    }
    return {};
}

DataFileLoad DataFileLoad::Load(TopicArray& Topics, const std::filesystem::path& file) {
    DataFileLoad load;
    load.NotWritable = WhyNotWritable(file);
    const std::size_t before = Topics.size();
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
        const std::string why = WhyUnreadable(file);
        if (!why.empty()) {
            // Damaged stays false and no copy is tried; Unreadable alone is enough to keep the
            // file from being replaced.
            load.Unreadable = true;
            load.Error = file.string() + ": cannot be read: " + why;
            return load;
        }
    }
    try {
        TopicFileShape shape;
        LoadTopics(Topics, file, &shape);
        if (shape.BytesAfter == 0) {
            return load;
        }
        load.Damaged = true;
        load.Error = file.string() + ": " + Describe(shape);
    } catch (const std::exception& e) {
        load.Damaged = true;
        load.Error = e.what();
    }
    // `Topics` may hold entries from before the call: 5 before and 12 now means 7 recovered. This
    // counts on LoadTopics only appending.
    load.Recovered = Topics.size() - before;
    std::string copyError;
    load.KeptAs = KeepCopy(file, copyError);
    if (load.KeptAs.empty()) {
        load.Error += "; " + copyError;
    }
    return load;
}

std::filesystem::path DataFileLoad::DamagedCopyName(const std::filesystem::path& file) {
    std::filesystem::path candidate = file;
    candidate += ".damaged";
    std::error_code ec;
    // symlink_status looks at the link itself, so a link that leads nowhere still counts as a
    // taken name. The last name tried ends in ".damaged.9999".
    for (int number = 2; std::filesystem::exists(std::filesystem::symlink_status(candidate, ec));
         ++number) {
        if (number > MaxCopyNumber) {
            return {};
        }
        candidate = file;
        candidate += ".damaged." + std::to_string(number);
    }
    return candidate;
}
