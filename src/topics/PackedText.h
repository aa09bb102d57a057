#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// A text kept deflated: the page texts a topic keeps are held all the time
// but read whole only when the page changes and when they are saved; text
// shrinks to a third or less this way. A text that would not shrink is kept
// as it is.
//
// Equal texts pack to equal bytes, so two packed texts compare without
// unpacking either.
class PackedText {
public:
    // Raises std::bad_alloc.
    static std::shared_ptr<const PackedText> Pack(std::string_view text);

    // The text again. Raises std::bad_alloc.
    std::string Unpack() const;
    std::shared_ptr<const std::string> UnpackShared() const;

    // Whether `text` is this text, byte for byte. Unpacks a piece at a
    // time, never the whole text, and stops at the first difference.
    bool Equals(std::string_view text) const;

    // The text's own length, and what is held for it.
    size_t Size() const { return size; }
    size_t PackedSize() const { return bytes.size(); }

    bool operator==(const PackedText& other) const {
        return size == other.size && deflated == other.deflated && bytes == other.bytes;
    }

private:
    std::string bytes;
    size_t size = 0;
    bool deflated = false;
};
