#include "topics/TopicFile.h"

#include "topics/ByteStream.h"
#include "topics/FileError.h"

#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr char VersionText[] = "3.0       ";
constexpr char ReservedText[] = "          ";

std::string ReadString(ByteReader& stream, const char* lengthName) {
    return ReadChars(stream, stream.ReadInt32(lengthName));
}

void WriteString(ByteWriter& stream, const std::string& text) {
    stream.WriteInt32(static_cast<int32_t>(text.size()));
    WriteChars(stream, text, static_cast<int32_t>(text.size()));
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

void LoadTopics(TopicArray& Topics, const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        return;
    }
    ByteReader stream(file);
    ReadChars(stream, 10); // version text; any content is accepted
    ReadChars(stream, 10); // reserved
    const int32_t count = stream.ReadInt32("the record count");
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
}

void SaveTopics(const TopicArray& Topics, const std::filesystem::path& file) {
    std::filesystem::path temp = file;
    temp += ".tmp";
    try {
        ByteWriter stream(temp);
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
