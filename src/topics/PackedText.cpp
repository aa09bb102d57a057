#include "topics/PackedText.h"

#include <zlib.h>

#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace {

// Fast enough that a changed page's text costs little more to keep than to
// make; the better levels gain a few percent on such text.
constexpr int Level = 3;

// zlib's defaults take some 260 KB while packing, for a window of 32 KB.
// A window no larger than the text (a readable text is some kilobytes)
// and a smaller table pack such text as well for a quarter of that.
int WindowBits(size_t size) {
    int bits = 9;
    while (bits < 15 && (size_t{1} << bits) < size) {
        ++bits;
    }
    return bits;
}
constexpr int MemLevel = 6;

int Deflate(std::string_view text, std::string& buffer, uLongf& length) {
    z_stream stream{};
    int result = deflateInit2(&stream, Level, Z_DEFLATED, WindowBits(text.size()), MemLevel,
                              Z_DEFAULT_STRATEGY);
    if (result != Z_OK) {
        return result;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
    stream.avail_out = static_cast<uInt>(buffer.size());
    result = deflate(&stream, Z_FINISH);
    length = stream.total_out;
    deflateEnd(&stream);
    return result == Z_STREAM_END ? Z_OK : (result == Z_MEM_ERROR ? Z_MEM_ERROR : Z_BUF_ERROR);
}

} // namespace

std::shared_ptr<const PackedText> PackedText::Pack(std::string_view text) {
    auto packed = std::make_shared<PackedText>();
    packed->size = text.size();
    if (text.size() < 64 || text.size() > std::numeric_limits<uInt>::max() / 2) {
        packed->bytes.assign(text);
        return packed;
    }
    std::string buffer(compressBound(static_cast<uLong>(text.size())), '\0');
    uLongf length = 0;
    const int result = Deflate(text, buffer, length);
    if (result == Z_MEM_ERROR) {
        throw std::bad_alloc();
    }
    if (result != Z_OK || length >= text.size()) {
        packed->bytes.assign(text);
        return packed;
    }
    // A copy of just the packed length: the buffer's slack would be held
    // for as long as the text.
    packed->bytes.assign(buffer.data(), length);
    packed->deflated = true;
    return packed;
}

std::string PackedText::Unpack() const {
    if (!deflated) {
        return bytes;
    }
    std::string text(size, '\0');
    uLongf length = static_cast<uLongf>(size);
    const int result =
        uncompress(reinterpret_cast<Bytef*>(text.data()), &length,
                   reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()));
    if (result == Z_MEM_ERROR) {
        throw std::bad_alloc();
    }
    if (result != Z_OK || length != size) {
        // Only a fault of this program's own memory could bring it here.
        throw std::runtime_error("a kept text could not be unpacked");
    }
    return text;
}

std::shared_ptr<const std::string> PackedText::UnpackShared() const {
    return std::make_shared<const std::string>(Unpack());
}

bool PackedText::Equals(std::string_view text) const {
    if (text.size() != size) {
        return false;
    }
    if (!deflated) {
        return bytes == text;
    }
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        throw std::bad_alloc();
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    char piece[4096];
    size_t at = 0;
    bool same = true;
    int result = Z_OK;
    while (same && result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(piece);
        stream.avail_out = sizeof piece;
        result = inflate(&stream, Z_NO_FLUSH);
        const size_t got = sizeof piece - stream.avail_out;
        same = got <= size - at && std::memcmp(piece, text.data() + at, got) == 0;
        at += got;
    }
    inflateEnd(&stream);
    if (result == Z_MEM_ERROR) {
        throw std::bad_alloc();
    }
    if (same && (result != Z_STREAM_END || at != size)) {
        throw std::runtime_error("a kept text could not be unpacked");
    }
    return same;
}
