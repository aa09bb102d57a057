#include "topics/TopicFileWriter.h"

#include "topics/ByteStream.h"
#include "topics/FileError.h"
#include "topics/TopicFile.h"
#include "topics/TopicRecord.h"

#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace {

void WriteTable(ByteWriter& stream, const TopicArray& Topics) {
    WriteTopicHeader(stream, static_cast<int32_t>(Topics.size()));
    for (const TopicTable& topic : Topics) {
        WriteTopicRecord(stream, topic);
    }
}

} // namespace

TopicFileWriter::TopicFileWriter(const TopicArray& Topics, const std::filesystem::path& file)
    // Renaming over a link would put a plain file in its place and leave the
    // file it points to behind, never updated again.
    : target(FollowLinks(file)) {
    temp = target;
    temp += ".tmp";
    // The new file gets the old one's permissions before anything is in it:
    // a data file the user made private (its pages are theirs) stays so.
    std::error_code statusError;
    const std::filesystem::file_status before = std::filesystem::status(target, statusError);
    stream = std::make_unique<ByteWriter>(temp);
    try {
        if (std::filesystem::is_regular_file(before)) {
            std::error_code ignored; // a file system without modes keeps its own
            std::filesystem::permissions(temp, before.permissions(), ignored);
        }
        WriteTable(*stream, Topics);
    } catch (...) {
        stream.reset();
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        throw;
    }
}

TopicFileWriter::~TopicFileWriter() {
    if (!finished) {
        stream.reset();
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
    }
}

void TopicFileWriter::Finish() {
    if (finished) {
        return;
    }
    stream->Commit();
    std::error_code ec;
    std::filesystem::rename(temp, target, ec);
    if (ec) {
        throw FileError(target, "cannot replace the file: " + ec.message());
    }
    finished = true;
    SyncFolder(target.parent_path());
}

void SaveTopics(const TopicArray& Topics, const std::filesystem::path& file) {
    TopicFileWriter(Topics, file).Finish();
}
