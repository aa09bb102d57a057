/*
 * Reads and writes binary files as bytes, little-endian 32-bit integers and counted strings, and
 * turns failures into FileError. The reader checks each request against the size taken at opening
 * and keeps its own position for the messages. The writer gathers bytes in a large buffer, and
 * only a Commit that returns tells the caller that they were flushed to the disk and the file
 * closed.
 */
#include "topics/ByteStream.h"

#include "topics/FileError.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

ByteReader::ByteReader(std::filesystem::path file) : File(std::move(file)) {
    std::error_code ec;
    // On Linux fopen can open a folder for reading, and only the first read would fail. An error
    // of this check itself is left for fopen to report.
    if (std::filesystem::is_directory(File, ec)) {
        throw FileError(File, "cannot open the file for reading: it is a folder");
    }
    Stream = std::fopen(File.string().c_str(), "rb");
    if (Stream == nullptr) {
        throw FileError(File,
                        std::string("cannot open the file for reading: ") + std::strerror(errno));
    }
    std::setvbuf(Stream, nullptr, _IOFBF, 1 << 18);
    const auto size = std::filesystem::file_size(File, ec);
    if (ec) {
        // The destructor does not run for a constructor that throws, so the stream is closed here.
        std::fclose(Stream);
        throw FileError(File, "cannot determine the file size: " + ec.message());
    }
    Size = static_cast<size_t>(size);
}

ByteReader::~ByteReader() {
    std::fclose(Stream);
}

void ByteReader::Require(size_t count, const char* what) const {
    if (count > Remaining()) {
        throw FileError(File, std::string("read error at byte offset ") + std::to_string(Pos) +
                                  ": " + what + " needs " + std::to_string(count) +
                                  " bytes, only " + std::to_string(Remaining()) + " left");
    }
}

void ByteReader::Read(void* into, size_t count, const char* what) {
    Require(count, what);
    // Require goes by the size at opening; a file cut short since then is caught here. Pos moves
    // only after success, so the message names where the read began.
    if (count > 0 && std::fread(into, 1, count, Stream) != count) {
        throw FileError(File, std::string("read error at byte offset ") + std::to_string(Pos) +
                                  ": " + what + ": the file ended early or could not be read");
    }
    Pos += count;
}

void ByteReader::Skip(size_t count, const char* what) {
    Require(count, what);
    // Seeking past the end succeeds, so only Require catches a skip that is too long.
    if (count > 0 && fseeko(Stream, static_cast<off_t>(count), SEEK_CUR) != 0) {
        throw FileError(File, std::string("read error at byte offset ") + std::to_string(Pos) +
                                  ": " + what + ": " + std::strerror(errno));
    }
    Pos += count;
}

int32_t ByteReader::ReadInt32(const char* what) {
    unsigned char bytes[4];
    Read(bytes, 4, what);
    // The bytes 2C 01 00 00 give 300, and four FF bytes give -1. Unsigned operands keep a high top
    // byte from shifting into a sign bit.
    const uint32_t value = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                           uint32_t{bytes[3]} << 24;
    return static_cast<int32_t>(value);
}

uint8_t ByteReader::ReadByte(const char* what) {
    uint8_t value = 0;
    Read(&value, 1, what);
    return value;
}

ByteWriter::ByteWriter(std::filesystem::path file) : File(std::move(file)) {
    // Made private to the user: the topics say which pages the user reads,
    // and a folder others can read must not show them. A file the user
    // chose to share gets its mode back from the writer.
    const int fd = ::open(File.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        Fail("cannot create the file");
    }
    ::fchmod(fd, 0600); // a file left over from before keeps no wider mode
    Stream = ::fdopen(fd, "wb");
    if (Stream == nullptr) {
        // close may overwrite errno, which Fail reads for its message.
        const int error = errno;
        ::close(fd);
        errno = error;
        Fail("cannot create the file");
    }
    std::setvbuf(Stream, nullptr, _IOFBF, 1 << 20);
}

// Without a Commit the buffered bytes are still written out here, but a failure goes unnoticed and
// nothing is synced.
ByteWriter::~ByteWriter() {
    if (Stream != nullptr) {
        std::fclose(Stream);
    }
}

// Call it straight after the failed call, while errno still holds the reason.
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

void ByteWriter::WriteByte(uint8_t value) {
    Write(&value, 1);
}

void ByteWriter::Commit() {
    // First the stream's buffer goes to the kernel, then fsync takes it to the disk; fsync alone
    // would miss what is still buffered.
    if (std::fflush(Stream) != 0) {
        Fail("write error");
    }
    const int synced = fsync(fileno(Stream));
    if (synced != 0) {
        Fail("cannot flush the file to the disk");
    }
    // Nothing reads the file again before the next start: its pages need
    // not stay cached, where they would count as this program's memory.
    ::posix_fadvise(fileno(Stream), 0, 0, POSIX_FADV_DONTNEED);
    std::FILE* stream = Stream;
    // fclose releases the stream even when it fails, so the destructor must not close it again.
    // Nothing may be written after this.
    Stream = nullptr;
    if (std::fclose(stream) != 0) {
        Fail("cannot close the file");
    }
}

std::string ReadChars(ByteReader& stream, int32_t count) {
    if (count <= 0) {
        return {};
    }
    const auto size = static_cast<size_t>(count);
    // Checked before the allocation, so a damaged count of two billion in a small file throws
    // instead of claiming that memory.
    stream.Require(size, "a string");
    std::string text(size, '\0');
    stream.Read(text.data(), size, "a string");
    return text;
}

// Writes at most `count` bytes, with neither length nor padding: "abc" gives "ab" for 2 and just
// "abc" for 5.
void WriteChars(ByteWriter& stream, const std::string& text, int32_t count) {
    if (count <= 0) {
        return;
    }
    stream.Write(text.data(), std::min(text.size(), static_cast<size_t>(count)));
}

// Syncing a folder makes new or renamed entries in it last through a crash. An empty path, as a
// bare file name's parent has, means the current folder. Failures are ignored.
void SyncFolder(const std::filesystem::path& folder) {
    const std::string name = folder.empty() ? std::string(".") : folder.string();
    const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
