/*
 * Holds a text as a shared packed object and the empty text as null, so comparisons settle the
 * null case before they look at any bytes.
 */
#include "topics/StoredText.h"

#include <ostream>

void StoredText::Assign(std::string_view text) {
    if (text.empty()) {
        packed.reset();
    } else {
        packed = PackedText::Pack(text);
    }
}

bool StoredText::Equals(std::string_view text) const {
    return packed ? packed->Equals(text) : text.empty();
}

bool StoredText::operator==(const StoredText& other) const {
    // True for copies that share one object and for two empty texts.
    if (packed == other.packed) {
        return true;
    }
    if (!packed || !other.packed) {
        return false;
    }
    // Equal texts pack to equal bytes.
    return *packed == *other.packed;
}

std::ostream& operator<<(std::ostream& out, const StoredText& text) {
    return out << text.str();
}
