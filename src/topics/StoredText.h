#pragma once

#include "topics/PackedText.h"

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

// A topic's page text as the topic keeps it between checks: deflated, as
// it is held all the time but read whole only when the page changes and
// when the data file is written. A check that finds the page as it was
// compares without unpacking it whole. Copies share the packed bytes.
//
// Behaves as the text's raw bytes: it is assigned and compared as a
// string, and tells its size.
class StoredText {
public:
    StoredText() = default;
    StoredText(std::string_view text) { Assign(text); }
    StoredText(const std::string& text) { Assign(text); }
    StoredText(const char* text) { Assign(text); }

    StoredText& operator=(std::string_view text) {
        Assign(text);
        return *this;
    }
    StoredText& operator=(const std::string& text) { return *this = std::string_view(text); }
    StoredText& operator=(const char* text) { return *this = std::string_view(text); }

    size_t size() const { return packed ? packed->Size() : 0; }
    bool empty() const { return size() == 0; }
    void clear() { packed.reset(); }
    // What is held for it.
    size_t HeldBytes() const { return packed ? packed->PackedSize() : 0; }

    // The text, unpacked. Raises std::bad_alloc.
    std::string str() const { return packed ? packed->Unpack() : std::string(); }

    // Byte for byte, without unpacking the whole text.
    bool Equals(std::string_view text) const;

    bool operator==(const StoredText& other) const;
    bool operator==(std::string_view text) const { return Equals(text); }
    bool operator==(const std::string& text) const { return Equals(text); }
    bool operator==(const char* text) const { return Equals(text); }

private:
    void Assign(std::string_view text);

    std::shared_ptr<const PackedText> packed; // null when empty
};

// For test messages: the text itself.
std::ostream& operator<<(std::ostream& out, const StoredText& text);
