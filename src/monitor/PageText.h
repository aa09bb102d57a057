#pragma once

#include <cstdint>
#include <string>

// Turns a fetched page body into the text that is stored and compared:
// everything from a '<' to the next '>' goes, and so do NUL, TAB, LF, CR and
// '#'. The switch has no depth; an unmatched '<' drops the rest of the page.
// Works in place in one linear pass and allocates nothing.
void StripTags(std::string& Text);

// True when NewText counts as a change of OldText: equal lengths never do;
// a length difference above LengthLimit always does; otherwise the common
// prefix positions are compared until more than MismatchLimit differ.
bool PageChanged(const std::string& NewText, const std::string& OldText, int32_t MismatchLimit,
                 int32_t LengthLimit);
