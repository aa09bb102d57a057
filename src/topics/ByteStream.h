#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

// Reads a file front to back. Every read is checked against the bytes that
// are left before anything is allocated, so a damaged length can never turn
// into a huge allocation; every failure raises FileError with the offset.
class ByteReader {
public:
    explicit ByteReader(std::filesystem::path file);
    ~ByteReader();
    ByteReader(const ByteReader&) = delete;
    ByteReader& operator=(const ByteReader&) = delete;

    size_t Remaining() const { return Size - Pos; }

    // Raises the read error unless `count` more bytes are left.
    void Require(size_t count, const char* what) const;
    void Read(void* into, size_t count, const char* what);
    // Passes over `count` bytes without reading them into memory.
    void Skip(size_t count, const char* what);
    int32_t ReadInt32(const char* what);
    uint8_t ReadByte(const char* what);

private:
    std::filesystem::path File;
    std::FILE* Stream = nullptr;
    size_t Size = 0;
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

// Makes a rename in `folder` durable. A folder that cannot be synced is no
// reason to report a save as failed: the data is already on the disk.
void SyncFolder(const std::filesystem::path& folder);

// The next `count` bytes as a new string; count <= 0 reads nothing.
std::string ReadChars(ByteReader& stream, int32_t count);

// Writes the first `count` bytes of `text`.
void WriteChars(ByteWriter& stream, const std::string& text, int32_t count);
