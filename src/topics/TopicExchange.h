#pragma once

#include "topics/TopicOptions.h"
#include "topics/TopicTable.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The topics file that moves topics between installations and to and from
// other programs: the topics' names, descriptions, addresses and options,
// never their page texts or states.
//
// The file is UTF-8 text. Its first line names the format and its version;
// then comes one block per topic, blocks separated by a blank line:
//
//     Postwarden topics 1
//
//     name=Release notes
//     description=The project's release thread
//     url=https://forum.example.org/thread/42
//     interval=30
//
//     name=Weather
//     description=https://weather.example.org/
//     url=https://weather.example.org/
//
// A block holds "name=", "description=" and "url=" lines and the option
// lines of TopicOptions::ToText, each key at most once; only "url=" is
// needed (a missing name is made from the address, a missing description is
// the address). Lines starting with '#' are comments. A value is the rest of
// its line as it stands, blanks included.
//
// Reading also takes a plain list of addresses, one per line, with blank
// lines and '#' comments passed over, as users keep them: each address
// becomes a topic named after its host and last path part.
namespace TopicExchange {

inline constexpr std::string_view Header = "Postwarden topics";
inline constexpr int Version = 1;

// What a file may hold; past any of these it is refused whole.
inline constexpr size_t MaxFileBytes = size_t{64} << 20;
// An address of WebAddress::MaxChars characters of up to three bytes each,
// and the key before it.
inline constexpr size_t MaxLineBytes = size_t{128} << 10;
inline constexpr size_t MaxTopics = 100000;

// One topic as the file keeps it (UTF-8).
struct Entry {
    std::string Name;
    std::string Description;
    std::string Url;
    TopicOptions Options;

    bool operator==(const Entry&) const = default;
};

// What a file brought.
struct Import {
    // In file order; an address met again in the file is left out (the
    // first block with it wins).
    std::vector<Entry> Topics;
    // Addresses the file holds more than once, once each.
    std::vector<std::string> Duplicates;
    // Addresses among Topics that are watched already (filled in and left
    // out of Topics by LeaveOutWatched).
    std::vector<std::string> Watched;
    // The file was a plain list of addresses.
    bool PlainList = false;
    // Empty when the file could be read; otherwise why not, naming the line
    // ("line 7: unknown option \"colour\""). Then Topics is empty.
    std::string Error;
};

// The export's text of `topics`. A name or description is written on one
// line: its line breaks and other control characters become blanks, and
// bytes that are no UTF-8 become U+FFFD. An address without a scheme is
// written as the checks fetch it, with "http://" in front.
std::string ToText(const TopicArray& topics);

// Writes ToText(topics) to `file` as the data file is written: into a
// temporary file beside it, flushed to the disk, then renamed over it; a
// failed write leaves what was there and no temporary file. Raises
// FileError naming the file and the reason.
void Write(const TopicArray& topics, const std::filesystem::path& file);

// Reads a file's text (either form). Bad input gives Error and no topics.
Import FromText(std::string_view text);
// Reads `file`; a file that cannot be read, or is larger than MaxFileBytes,
// gives Error naming it.
Import Read(const std::filesystem::path& file);

// Moves the topics whose addresses `topics` already watches from Topics to
// Watched.
void LeaveOutWatched(Import& import, const TopicArray& topics);

// The name given to a topic that comes without one: the address's host and
// its last path part ("forum.example.org 42"), or the address itself when
// that is shorter than the four characters a name needs.
std::string NameFor(std::string_view url);

} // namespace TopicExchange
