#pragma once

#include "topics/StoredText.h"
#include "topics/TopicRules.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// States of a topic. There is deliberately no state 2: the value is part of
// the data file and of the button glyph mapping.
enum TopicState : uint8_t {
    tsRead = 0,
    tsNew = 1,
    tsFailed = 3,
};

// The stored page texts (LastText) of all topics together may take at most
// this much: they are what the program keeps in memory between checks and
// most of the data file. A check whose text would pass it fails.
inline constexpr size_t MaxKeptTextMiB = 128;
inline constexpr size_t MaxKeptTextBytes = MaxKeptTextMiB << 20;
// No fetch brings a page larger than this (the HTTP client's bound), so no
// topic's text is ever longer.
inline constexpr size_t MaxPageTextBytes = size_t{8} << 20;

// One watched page. Strings are raw bytes (any value, NUL included); page
// texts are never decoded.
struct TopicTable {
    int32_t Index = 0;
    std::string Name;
    std::string Description;
    std::string Url;
    uint8_t State = tsRead;
    uint8_t Flag = 0;
    int32_t LastLength = 0;
    int32_t Countdown = 0;
    int32_t CheckCount = 0;
    // The page's text as of its last successful check, held deflated.
    StoredText LastText;
    // Why the last check failed, in plain words; empty once a check
    // succeeds. Kept in memory only: the data file has no place for it.
    std::string FailReason;
    // The topic's last fetch ran long (see CheckScheduler); like CheckCount,
    // it is not kept in the data file.
    bool SlowFetch = false;
    // What the user set for the topic beyond its fields (kept in the side
    // file, not in the data file); null when nothing is set.
    std::shared_ptr<const TopicRules> Rules;
    // What the rules leave of a page changed: the next check's text is
    // compared with nothing and becomes the reference. In memory only.
    bool RulesChanged = false;
};

// The topic table. A topic's position is its identity everywhere (workers and
// buttons carry it), so records are only ever appended or removed.
using TopicArray = std::vector<TopicTable>;

// Appends a topic the user added: its name, description and address; the
// rest is a new topic's (read, no text yet, due at the next tick).
void AddTopic(TopicArray& Topics, std::string Name, std::string Description, std::string Url);

// Appends a topic with the stored fields of `topic` (as the data file keeps
// them, named: {.Name = ..., .Url = ..., .State = tsNew}); its position
// becomes its Index, and it has not been checked in this run.
void AddLoadedTopic(TopicArray& Topics, TopicTable topic);

// Removes the record at `Position` and renumbers the later ones. A position
// outside the table changes nothing.
void RemoveTopic(TopicArray& Topics, int Position);

// Makes one topic (or every topic) due at the next tick; nothing else changes.
void CheckTopicNow(TopicArray& Topics, int Position);
void CheckAllTopicsNow(TopicArray& Topics);
