#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

// Reads from a file image held in memory. Every read is checked against the
// bytes that are left before anything is allocated, so a damaged length can
// never turn into a huge allocation.
class ByteReader {
public:
    ByteReader(std::string_view data, std::filesystem::path file)
        : Data(data), File(std::move(file)) {}

    size_t Offset() const { return Pos; }
    size_t Remaining() const { return Data.size() - Pos; }

    std::string_view Take(size_t count, const char* what);
    int32_t ReadInt32(const char* what);
    uint8_t ReadByte(const char* what);

private:
    std::string_view Data;
    std::filesystem::path File;
    size_t Pos = 0;
};

// Buffered writer on a file it creates; every failure raises FileError.
class ByteWriter {
public:
    explicit ByteWriter(std::filesystem::path file);
    ~ByteWriter();
    ByteWriter(const ByteWriter&) = delete;
    ByteWriter& operator=(const ByteWriter&) = delete;

    void Write(const void* data, size_t size);
    void WriteInt32(int32_t value);
    void WriteByte(uint8_t value);
    // Flushes everything to the disk and closes the file.
    void Commit();

private:
    void Fail(const char* what);

    std::filesystem::path File;
    std::FILE* Stream = nullptr;
};

// The next `count` bytes as a new string; count <= 0 reads nothing.
std::string ReadChars(ByteReader& stream, int32_t count);

// Writes the first `count` bytes of `text`.
void WriteChars(ByteWriter& stream, const std::string& text, int32_t count);
