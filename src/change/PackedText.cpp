#include "change/PackedText.h"

#include <zlib.h>

#include <limits>
#include <new>
#include <stdexcept>

namespace {

// Fast enough that a changed page's text costs little more to keep than to
// make; the better levels gain a few percent on such text.
constexpr int Level = 3;

} // namespace

std::shared_ptr<const PackedText> PackedText::Pack(std::string_view text) {
    auto packed = std::make_shared<PackedText>();
    packed->size = text.size();
    if (text.size() < 64 || text.size() > std::numeric_limits<uLong>::max() / 2) {
        packed->bytes.assign(text);
        return packed;
    }
    std::string buffer(compressBound(static_cast<uLong>(text.size())), '\0');
    uLongf length = static_cast<uLongf>(buffer.size());
    const int result = compress2(reinterpret_cast<Bytef*>(buffer.data()), &length,
                                 reinterpret_cast<const Bytef*>(text.data()),
                                 static_cast<uLong>(text.size()), Level);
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
