#include "topics/TopicFile.h"

#include "topics/ByteStream.h"
#include "topics/FileError.h"
#include "topics/TopicFileWriter.h"

#include <system_error>

namespace {

std::string ReadString(ByteReader& stream, const char* lengthName) {
    return ReadChars(stream, stream.ReadInt32(lengthName));
}

} // namespace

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
    ReadChars(stream, 10); // version text; any content is accepted
    ReadChars(stream, 10); // reserved
    const int32_t count = stream.ReadInt32("the record count");
    seen.Count = count;
    size_t keptText = 0;
    for (int32_t i = 0; i < count; ++i) {
        std::string name = ReadString(stream, "length of Name");
        std::string description = ReadString(stream, "length of Description");
        std::string url = ReadString(stream, "length of Url");
        const uint8_t state = stream.ReadByte("State");
        const int32_t textLength = stream.ReadInt32("length of LastText");
        std::string lastText;
        const size_t textSize = textLength > 0 ? static_cast<size_t>(textLength) : 0;
        const bool keepText = textSize <= bounds.PerTopic && textSize <= bounds.InAll - keptText;
        if (keepText) {
            lastText = ReadChars(stream, textLength);
            keptText += textSize;
        } else {
            stream.Skip(textSize, "a string");
        }
        const uint8_t flag = stream.ReadByte("Flag");
        int32_t lastLength = stream.ReadInt32("LastLength");
        if (!keepText) {
            lastLength = 0; // no text to compare with: the next check is a first one
        }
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

void SaveTopics(const TopicArray& Topics, const std::filesystem::path& file) {
    TopicFileWriter(Topics, file).Finish();
}
