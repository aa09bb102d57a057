/*
 * Reads and writes the plain binary pieces of a data file: little-endian 32-bit integers, single
 * bytes and counted strings. All reads go through ByteReader::Take and all writes through
 * ByteWriter::Write, so the bounds check and the write check each stand in one place. A writer's
 * file is complete on the disk only after Commit has returned.
 */
#include "topics/util.h"

#include "topics/FileError.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

std::string_view ByteReader::Take(size_t count, const char* what) {
    // Comparing with what is left, not adding to Pos, keeps a huge count from overflowing. Pos
    // moves only on success, and the returned view points into the caller's image, which must
    // outlive it.
    if (count > Remaining()) {
        throw FileError(File, std::string("read error at byte offset ") + std::to_string(Pos) +
                                  ": " + what + " needs " + std::to_string(count) +
                                  " bytes, only " + std::to_string(Remaining()) + " left");
    }
    std::string_view bytes = Data.substr(Pos, count);
    Pos += count;
    return bytes;
}

int32_t ByteReader::ReadInt32(const char* what) {
    std::string_view bytes = Take(4, what);
    uint32_t value = 0;
    // The last byte is the highest: 01 02 00 00 gives 2 * 256 + 1 = 513.
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<uint8_t>(bytes[static_cast<size_t>(i)]);
    }
    return static_cast<int32_t>(value);
}

uint8_t ByteReader::ReadByte(const char* what) {
    return static_cast<uint8_t>(Take(1, what)[0]);
}

ByteWriter::ByteWriter(std::filesystem::path file) : File(std::move(file)) {
    Stream = std::fopen(File.string().c_str(), "wb");
    if (Stream == nullptr) {
        Fail("cannot create the file");
    }
    // The buffer can only be set before the first write to the stream.
    std::setvbuf(Stream, nullptr, _IOFBF, 1 << 20);
}

ByteWriter::~ByteWriter() {
    if (Stream != nullptr) {
        std::fclose(Stream);
    }
}

void ByteWriter::Fail(const char* what) {
    throw FileError(File, std::string(what) + ": " + std::strerror(errno));
}

void ByteWriter::Write(const void* data, size_t size) {
    if (size > 0 && std::fwrite(data, 1, size, Stream) != size) {
        Fail("write error");
    }
}

void ByteWriter::WriteInt32(int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
        static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
    Write(bytes, 4);
}

void ByteWriter::WriteByte(uint8_t value) { Write(&value, 1); }

// fflush hands the buffer to the system, and only the sync after it makes the system put the bytes
// on the disk.
void ByteWriter::Commit() {
    if (std::fflush(Stream) != 0) {
        Fail("write error");
    }
#ifdef _WIN32
    const int synced = _commit(_fileno(Stream));
#else
    const int synced = fsync(fileno(Stream));
#endif
    if (synced != 0) {
        Fail("cannot flush the file to the disk");
    }
    std::FILE* stream = Stream;
    // Cleared before fclose, as the stream is gone even when closing fails; the destructor would
    // otherwise close it twice when Fail throws.
    Stream = nullptr;
    if (std::fclose(stream) != 0) {
        Fail("cannot close the file");
    }
}

std::string ReadChars(ByteReader& stream, int32_t count) {
    if (count <= 0) {
        return {};
    }
    return std::string(stream.Take(static_cast<size_t>(count), "a string"));
}

void WriteChars(ByteWriter& stream, const std::string& text, int32_t count) {
    if (count <= 0) {
        return;
    }
    stream.Write(text.data(), std::min(text.size(), static_cast<size_t>(count)));
}
