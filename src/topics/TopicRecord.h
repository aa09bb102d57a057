#pragma once

#include "topics/TopicTable.h"

#include <cstddef>
#include <cstdint>

class ByteReader;
class ByteWriter;

// The layout of the data file, reading and writing side by side: a 24-byte
// header ("3.0" and seven spaces, ten spaces, the record count) and one
// record per topic: Name, Description, Url, State, LastText, Flag,
// LastLength, Countdown. Numbers are little-endian 32-bit, State and Flag
// one byte, strings a 32-bit length and raw bytes.

// The most a load keeps of the stored page texts.
struct StoredTextBounds {
    size_t PerTopic = MaxPageTextBytes;
    size_t InAll = MaxKeptTextBytes;
};

void WriteTopicHeader(ByteWriter& stream, int32_t count);
void WriteTopicRecord(ByteWriter& stream, const TopicTable& topic);

// The record count; the version text is not checked.
int32_t ReadTopicHeader(ByteReader& stream);
// One record. A stored text beyond `bounds`, with `keptText` bytes of
// texts kept before it, is passed over: the topic comes without it and with
// LastLength 0. `keptText` grows by the text kept.
TopicTable ReadTopicRecord(ByteReader& stream, const StoredTextBounds& bounds, size_t& keptText);
