/*
 * Writes and reads the data file's header and records field by field. The fields carry no tags, so
 * the writing and reading functions must keep the same order and widths; one out of step shifts
 * everything after it. ReadTopicRecord also limits the page text kept, through a total that its
 * caller carries from record to record.
 */
#include "topics/TopicRecord.h"

#include "topics/ByteStream.h"

namespace {

// Ten characters before the closing zero, as WriteTopicHeader writes exactly 10 bytes of each.
constexpr char VersionText[] = "3.0       ";
constexpr char ReservedText[] = "          ";

void WriteString(ByteWriter& stream, const std::string& text) {
    stream.WriteInt32(static_cast<int32_t>(text.size()));
    WriteChars(stream, text, static_cast<int32_t>(text.size()));
}

std::string ReadString(ByteReader& stream, const char* lengthName) {
    return ReadChars(stream, stream.ReadInt32(lengthName));
}

} // namespace

void WriteTopicHeader(ByteWriter& stream, int32_t count) {
    stream.Write(VersionText, 10);
    stream.Write(ReservedText, 10);
    stream.WriteInt32(count);
}

void WriteTopicRecord(ByteWriter& stream, const TopicTable& topic) {
    WriteString(stream, topic.Name);
    WriteString(stream, topic.Description);
    WriteString(stream, topic.Url);
    stream.WriteByte(topic.State);
    WriteString(stream, topic.LastText.str());
    stream.WriteByte(topic.Flag);
    stream.WriteInt32(topic.LastLength);
    stream.WriteInt32(topic.Countdown);
}

int32_t ReadTopicHeader(ByteReader& stream) {
    ReadChars(stream, 10); // version text; any content is accepted
    ReadChars(stream, 10); // reserved
    return stream.ReadInt32("the record count");
}

TopicTable ReadTopicRecord(ByteReader& stream, const StoredTextBounds& bounds, size_t& keptText) {
    TopicTable topic;
    topic.Name = ReadString(stream, "length of Name");
    topic.Description = ReadString(stream, "length of Description");
    topic.Url = ReadString(stream, "length of Url");
    topic.State = stream.ReadByte("State");
    const int32_t textLength = stream.ReadInt32("length of LastText");
    const size_t textSize = textLength > 0 ? static_cast<size_t>(textLength) : 0;
    // The subtraction cannot wrap as long as the total starts at 0, because it grows only by sizes
    // that passed this test. With InAll at 100 and 70 bytes kept, a text of 30 still fits and one
    // of 31 does not.
    const bool keepText = textSize <= bounds.PerTopic && textSize <= bounds.InAll - keptText;
    if (keepText) {
        topic.LastText = ReadChars(stream, textLength);
        keptText += textSize;
    } else {
        // The bytes still have to be passed, or Flag would be read from inside the text.
        stream.Skip(textSize, "a string");
    }
    topic.Flag = stream.ReadByte("Flag");
    topic.LastLength = stream.ReadInt32("LastLength");
    if (!keepText) {
        topic.LastLength = 0; // no text to compare with: the next check is a first one
    }
    topic.Countdown = stream.ReadInt32("Countdown");
    return topic;
}
