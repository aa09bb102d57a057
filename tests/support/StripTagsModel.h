#pragma once

#include <string>

// The tag-stripping rules applied one byte at a time, plainly: the fast
// StripTags is held to this in the tests and the fuzzer.
inline std::string StripTagsModel(const std::string& in) {
    std::string out;
    bool copying = true;
    for (char c : in) {
        if (c == '<') {
            copying = false;
        } else if (c == '>') {
            copying = true;
        } else if (copying && c != 0 && c != '\t' && c != '\n' && c != '\r' && c != '#') {
            out += c;
        }
    }
    return out;
}
