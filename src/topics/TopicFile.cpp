/*
 * Loads the stored topics through one reader, first the header and then record by record, with a
 * running total of kept text that lets ReadTopicRecord apply its limit over the whole file. The
 * walk along symbolic links is separate from loading; TopicFileWriter uses it to find the file it
 * has to replace.
 */
#include "topics/TopicFile.h"

#include "topics/ByteStream.h"
#include "topics/FileError.h"
#include "topics/TopicRecord.h"

#include <system_error>

void LoadTopics(TopicArray& Topics, const std::filesystem::path& file, TopicFileShape* shape,
                StoredTextBounds bounds) {
    TopicFileShape ignored;
    TopicFileShape& seen = shape != nullptr ? *shape : ignored;
    seen = {};
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        return;
    }
    seen.Found = true;
    ByteReader stream(file);
    const int32_t count = ReadTopicHeader(stream);
    seen.Count = count;
    size_t keptText = 0;
    for (int32_t i = 0; i < count; ++i) {
        AddLoadedTopic(Topics, ReadTopicRecord(stream, bounds, keptText));
    }
    seen.BytesAfter = stream.Remaining();
}

std::filesystem::path FollowLinks(const std::filesystem::path& file) {
    // Far more than any sane chain; a loop ends here instead of for ever.
    constexpr int MaxLinks = 40;
    std::filesystem::path at = file;
    for (int hop = 0; hop < MaxLinks; ++hop) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(at, ec))) {
            return at;
        }
        const std::filesystem::path target = std::filesystem::read_symlink(at, ec);
        if (ec) {
            throw FileError(at, "cannot read the link: " + ec.message());
        }
        // A relative target counts from the link's own folder, not from the working directory:
        // /data/a pointing to ../b becomes /data/../b.
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    throw FileError(file, "too many symbolic links on the way to the file");
}
