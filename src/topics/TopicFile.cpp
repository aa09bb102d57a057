#include "topics/TopicFile.h"

#include "topics/ByteStream.h"
#include "topics/FileError.h"

#include <algorithm>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr char VersionText[] = "3.0       ";
constexpr char ReservedText[] = "          ";

std::string ReadString(ByteReader& stream, const char* lengthName) {
    return ReadChars(stream, stream.ReadInt32(lengthName));
}

// The file's bytes gathered in memory, for a save that writes them later on
// another thread. Same operations as ByteWriter, so one function lays out
// the records for both.
class ByteBuffer {
public:
    explicit ByteBuffer(std::string& bytes) : bytes(bytes) {}
    void Write(const void* data, size_t size) {
        bytes.append(static_cast<const char*>(data), size);
    }
    void WriteInt32(int32_t value) {
        const auto bits = static_cast<uint32_t>(value);
        const char le[4] = {static_cast<char>(bits), static_cast<char>(bits >> 8),
                            static_cast<char>(bits >> 16), static_cast<char>(bits >> 24)};
        Write(le, 4);
    }
    void WriteByte(uint8_t value) { bytes.push_back(static_cast<char>(value)); }

private:
    std::string& bytes;
};

void WriteChars(ByteBuffer& stream, const std::string& text, int32_t count) {
    if (count > 0) {
        stream.Write(text.data(), std::min(text.size(), static_cast<size_t>(count)));
    }
}

template <typename Stream> void WriteString(Stream& stream, const std::string& text) {
    stream.WriteInt32(static_cast<int32_t>(text.size()));
    WriteChars(stream, text, static_cast<int32_t>(text.size()));
}

template <typename Stream> void WriteTable(Stream& stream, const TopicArray& Topics) {
    stream.Write(VersionText, 10);
    stream.Write(ReservedText, 10);
    stream.WriteInt32(static_cast<int32_t>(Topics.size()));
    for (const TopicTable& topic : Topics) {
        WriteString(stream, topic.Name);
        WriteString(stream, topic.Description);
        WriteString(stream, topic.Url);
        stream.WriteByte(topic.State);
        WriteString(stream, topic.LastText);
        stream.WriteByte(topic.Flag);
        stream.WriteInt32(topic.LastLength);
        stream.WriteInt32(topic.Countdown);
    }
}

// Makes the rename itself durable. A folder that cannot be synced is no
// reason to report the save as failed: the data is already on the disk.
void SyncFolder(const std::filesystem::path& folder) {
    const std::string name = folder.empty() ? std::string(".") : folder.string();
    const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

void LoadTopics(TopicArray& Topics, const std::filesystem::path& file, TopicFileShape* shape) {
    TopicFileShape ignored;
    TopicFileShape& seen = shape != nullptr ? *shape : ignored;
    seen = {};
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        return;
    }
    seen.Found = true;
    ByteReader stream(file);
    ReadChars(stream, 10); // version text; any content is accepted
    ReadChars(stream, 10); // reserved
    const int32_t count = stream.ReadInt32("the record count");
    seen.Count = count;
    for (int32_t i = 0; i < count; ++i) {
        std::string name = ReadString(stream, "length of Name");
        std::string description = ReadString(stream, "length of Description");
        std::string url = ReadString(stream, "length of Url");
        const uint8_t state = stream.ReadByte("State");
        std::string lastText = ReadString(stream, "length of LastText");
        const uint8_t flag = stream.ReadByte("Flag");
        const int32_t lastLength = stream.ReadInt32("LastLength");
        const int32_t countdown = stream.ReadInt32("Countdown");
        AddLoadedTopic(Topics, std::move(name), std::move(description), std::move(url), state,
                       std::move(lastText), flag, lastLength, countdown);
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
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    throw FileError(file, "too many symbolic links on the way to the file");
}

namespace {

// Writes the new content (`fill` puts it into the stream) to a temporary
// file beside the real one, flushes it to the disk and renames it over the
// real file. Renaming over a link would put a plain file in its place and
// leave the file it points to behind, never updated again: the link's
// target is what gets replaced.
template <typename Fill> void ReplaceFile(const std::filesystem::path& link, Fill fill) {
    const std::filesystem::path file = FollowLinks(link);
    std::filesystem::path temp = file;
    temp += ".tmp";
    // The new file gets the old one's permissions before anything is in it:
    // a data file the user made private (its pages are theirs) stays so.
    std::error_code statusError;
    const std::filesystem::file_status before = std::filesystem::status(file, statusError);
    try {
        ByteWriter stream(temp);
        if (std::filesystem::is_regular_file(before)) {
            std::error_code ignored; // a file system without modes keeps its own
            std::filesystem::permissions(temp, before.permissions(), ignored);
        }
        fill(stream);
        stream.Commit();
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        throw;
    }
    std::error_code ec;
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        throw FileError(file, "cannot replace the file: " + ec.message());
    }
    SyncFolder(file.parent_path());
}

} // namespace

void SaveTopics(const TopicArray& Topics, const std::filesystem::path& file) {
    ReplaceFile(file, [&](ByteWriter& stream) { WriteTable(stream, Topics); });
}

std::string TopicFileBytes(const TopicArray& Topics) {
    size_t size = 24;
    for (const TopicTable& topic : Topics) {
        size += 26 + topic.Name.size() + topic.Description.size() + topic.Url.size() +
                topic.LastText.size();
    }
    std::string bytes;
    bytes.reserve(size);
    ByteBuffer stream(bytes);
    WriteTable(stream, Topics);
    return bytes;
}

void SaveTopicFileBytes(const std::string& bytes, const std::filesystem::path& file) {
    ReplaceFile(file, [&](ByteWriter& stream) { stream.Write(bytes.data(), bytes.size()); });
}
