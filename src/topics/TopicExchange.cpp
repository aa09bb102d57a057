/*
 * Turns topics into a text of key=value blocks and reads back that form or a plain list of
 * addresses. Read loads the file and hands its text to FromText, whose first line decides between
 * ReadBlocks and ReadPlainList; both draw on the same Lines and collect through Gathered. The
 * first error ends the reading, and an import with an error carries no topics. Write goes the
 * other way: ToText builds the whole text, which then replaces the target by way of a temporary
 * file. LeaveOutWatched is a separate step on a finished import.
 */
#include "topics/TopicExchange.h"

#include "topics/ByteStream.h"
#include "topics/FileError.h"
#include "topics/TextChecks.h"
#include "topics/TopicFile.h"
#include "topics/WebAddress.h"

#include <QString>
#include <QUrl>

#include <charconv>
#include <cstring>
#include <optional>
#include <system_error>
#include <unordered_set>

#include <unistd.h>

namespace TopicExchange {

namespace {

using TextChecks::Chars;
using TextChecks::HasControl;
using TextChecks::IsControl;
using TextChecks::IsUtf8Text;

// One line of text: control characters become blanks, what is no UTF-8
// becomes U+FFFD.
std::string OneLine(const std::string& text) {
    std::string line =
        IsUtf8Text(text)
            ? text
            : QString::fromUtf8(text.data(), qsizetype(text.size())).toUtf8().toStdString();
    // Bytes of multi-byte characters are 0x80 or above and never match IsControl, so replacing
    // byte by byte keeps the UTF-8 whole.
    for (char& c : line) {
        if (IsControl(static_cast<unsigned char>(c))) {
            c = ' ';
        }
    }
    return line;
}

// Gives a view into the same text, so the caller's text must outlive it. A text of blanks alone
// comes back empty.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

std::string AtLine(size_t line, const std::string& why) {
    return "line " + std::to_string(line) + ": " + why;
}

// Why `url` cannot be a topic's address; empty when it can.
std::string UrlProblem(std::string_view url) {
    const QString address = QString::fromUtf8(url.data(), qsizetype(url.size()));
    // The limit counts QString's UTF-16 units, not the bytes of `url`.
    if (address.size() > WebAddress::MaxChars) {
        return "the address is longer than " + std::to_string(WebAddress::MaxChars) + " characters";
    }
    if (!WebAddress::IsWebAddress(address)) {
        return "\"" + std::string(url.substr(0, 80)) + (url.size() > 80 ? "..." : "") +
               "\" is not an http or https address";
    }
    return {};
}

// Splits the text into lines and hands each to `take` with its number; a
// line too long or not UTF-8 text ends it with an error.
class Lines {
public:
    explicit Lines(std::string_view text) : rest(text) {
        if (rest.substr(0, 3) == "\xEF\xBB\xBF") { // a byte order mark some editors put first
            rest.remove_prefix(3);
        }
    }

    // The next line without its line end; false at the end of the text or
    // at a bad line (then Error says why).
    bool Next(std::string_view& line) {
        // An error sticks: after a bad line each further call gives false, and Error keeps the
        // first reason.
        if (rest.empty() || !error.empty()) {
            return false;
        }
        // Counted before the checks, so the first line is 1 and an error names the line that
        // caused it.
        ++number;
        const void* found = std::memchr(rest.data(), '\n', rest.size());
        const size_t end =
            found ? size_t(static_cast<const char*>(found) - rest.data()) : rest.size();
        line = rest.substr(0, end);
        // The line end goes too. "a\nb" and "a\nb\n" both give two lines, as nothing is left after
        // a final line end.
        rest.remove_prefix(found ? end + 1 : end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // Measured without the line end, and before the UTF-8 check, so an overlong line is
        // refused without being scanned.
        if (line.size() > MaxLineBytes) {
            error = AtLine(number, "the line is longer than " + std::to_string(MaxLineBytes) +
                                       " bytes (" + std::to_string(line.size()) +
                                       "): this is no topics file");
            return false;
        }
        // IsUtf8Text also refuses NUL bytes, so a line holding one ends the reading here.
        if (!IsUtf8Text(line)) {
            error = AtLine(number, "the line is not UTF-8 text: this is no topics file");
            return false;
        }
        return true;
    }

    size_t Number() const { return number; }
    const std::string& Error() const { return error; }

private:
    // A view that shrinks from the front; the text given to the constructor must outlive this
    // object.
    std::string_view rest;
    size_t number = 0;
    std::string error;
};

// Gathers the topics read, merging repeated addresses.
class Gathered {
public:
    explicit Gathered(Import& into) : into(into) {}

    // False when the file holds too many topics.
    bool Add(Entry entry) {
        // Repeats count too: the limit is on the topics read, not on those kept. Exactly MaxTopics
        // pass, and the next one is refused.
        if (++count > MaxTopics) {
            return false;
        }
        if (entry.Description.empty()) {
            entry.Description = entry.Url; // as the topic dialog does
        }
        // The first topic with an address wins and later ones are dropped. An address given three
        // times ends up once in Topics and once in Duplicates, as `repeated` lets it be reported
        // only the first time.
        if (!seen.insert(entry.Url).second) {
            if (repeated.insert(entry.Url).second) {
                into.Duplicates.push_back(entry.Url);
            }
            return true;
        }
        into.Topics.push_back(std::move(entry));
        return true;
    }

private:
    Import& into;
    size_t count = 0;
    std::unordered_set<std::string> seen;
    std::unordered_set<std::string> repeated;
};

const std::string TooManyTopics =
    "the file holds more than " + std::to_string(MaxTopics) + " topics";

// FromText has already taken the first line to look for a header, so it comes in as `first` and
// the loop handles it before asking for another.
void ReadPlainList(Lines& lines, std::string_view first, Import& import) {
    Gathered gathered(import);
    std::string_view line = first;
    do {
        line = TrimBlanks(line);
        if (line.empty() || line.front() == '#') {
            // In a do-while loop this jumps to the condition, so the next line is still fetched.
            continue;
        }
        const std::string problem = UrlProblem(line);
        if (!problem.empty()) {
            import.Error = AtLine(lines.Number(), problem);
            // Leaves at once, as the assignment after the loop would replace this error with the
            // empty one of `lines`.
            return;
        }
        const std::string url(line);
        if (!gathered.Add({.Name = NameFor(url), .Url = url})) {
            import.Error = TooManyTopics;
            return;
        }
    } while (lines.Next(line));
    import.Error = lines.Error();
}

// One block of the versioned form as it is read.
class Block {
public:
    bool Empty() const { return keys.empty(); }

    // False with `why` when the line is not one of a block.
    bool Take(std::string_view line, size_t number, std::string& why) {
        // Remembered for Finish, whose errors concern the whole block and so name its first line.
        if (keys.empty()) {
            first = number;
        }
        // Only the first '=' divides, so an address that ends in "?x=1" keeps its own.
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            why = "not a \"key=value\" line";
            return false;
        }
        const std::string key(line.substr(0, equals));
        const std::string_view value = line.substr(equals + 1);
        for (const std::string& known : keys) {
            if (known == key) {
                why = "\"" + key +
                      "\" is given twice for one topic (a blank line goes "
                      "between topics)";
                return false;
            }
        }
        // Any recorded key makes Empty() false, so from here on the block must pass Finish.
        keys.push_back(key);
        if (key == "name" || key == "description") {
            if (HasControl(value)) {
                why = "the " + key + " holds a control character";
                return false;
            }
            (key == "name" ? entry.Name : entry.Description) = value;
            // Counts characters, not bytes. An empty "name=" fails here, while a block with no
            // name line at all gets one from NameFor in Finish.
            if (key == "name" && Chars(value) < 4) {
                why = "the name must have at least 4 characters";
                return false;
            }
            return true;
        }
        if (key == "url") {
            why = UrlProblem(value);
            entry.Url = value;
            return why.empty();
        }
        // Every other key is left to TopicOptions, which gets the whole line and supplies the
        // reason when it refuses it.
        return TopicOptions::ReadLine(line, entry.Options, &why);
    }

    // The topic, once the block is whole; nullopt with `why` (naming the
    // block's first line) when it is no topic.
    std::optional<Entry> Finish(std::string& why) {
        if (entry.Url.empty()) {
            why = AtLine(first, "the topic that starts here has no \"url=\" line");
            return std::nullopt;
        }
        // Asked only now that all lines of the block are in, so the options are judged together,
        // whatever their order.
        const std::string problem = entry.Options.Problem();
        if (!problem.empty()) {
            why = AtLine(first, "the topic that starts here: " + problem);
            return std::nullopt;
        }
        if (entry.Name.empty()) {
            entry.Name = NameFor(entry.Url);
        }
        // The entry is moved out before the block is reset; the reset empties `keys`, so Empty()
        // holds again and the next line starts a new topic.
        Entry done = std::move(entry);
        *this = Block{};
        return done;
    }

private:
    Entry entry;
    std::vector<std::string> keys;
    size_t first = 0;
};

void ReadBlocks(Lines& lines, Import& import) {
    Gathered gathered(import);
    Block block;
    const auto finish = [&] {
        // Several blank lines in a row, or one right after the header, end no topic and are no
        // error.
        if (block.Empty()) {
            return true;
        }
        std::optional<Entry> entry = block.Finish(import.Error);
        if (!entry) {
            return false;
        }
        if (!gathered.Add(std::move(*entry))) {
            import.Error = TooManyTopics;
            return false;
        }
        return true;
    };
    std::string_view line;
    while (lines.Next(line)) {
        if (TrimBlanks(line).empty()) {
            if (!finish()) {
                return;
            }
            continue;
        }
        // Only a '#' in the first column makes a comment here. The line is not trimmed, so an
        // indented one goes to Take, unlike in the plain list.
        if (line.front() == '#') {
            continue;
        }
        std::string why;
        if (!block.Take(line, lines.Number(), why)) {
            import.Error = AtLine(lines.Number(), why);
            return;
        }
    }
    import.Error = lines.Error();
    // The last block needs no blank line behind it. After a bad line it is left alone, since
    // finishing it could overwrite the error. The result can be ignored, as `finish` has already
    // stored any error.
    if (import.Error.empty()) {
        finish();
    }
}

// The version the header line names; nullopt when the line is no header.
// A header with a version that is no number gives 0.
std::optional<int> HeaderVersion(std::string_view line) {
    line = TrimBlanks(line);
    if (line.substr(0, Header.size()) != Header) {
        return std::nullopt;
    }
    // The number must fill the rest of the line: "1" gives 1, while "1x", "-1", nothing at all or
    // a number too large for an int gives 0.
    const std::string_view rest = TrimBlanks(line.substr(Header.size()));
    int version = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), version);
    if (error != std::errc{} || end != rest.data() + rest.size() || version < 1) {
        return 0;
    }
    return version;
}

} // namespace

// Builds a name from the host, the last non-empty part of the path and the query: host h, path
// /a/b/ and query x=1 give "h b?x=1".
std::string NameFor(std::string_view url) {
    const QUrl address(QString::fromUtf8(url.data(), qsizetype(url.size())));
    QString name = address.host();
    const QStringList parts = address.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString last = parts.isEmpty() ? QString() : parts.last();
    if (address.hasQuery()) {
        last += QLatin1Char('?') + address.query();
    }
    if (!last.isEmpty()) {
        name += QLatin1Char(' ') + last;
    }
    std::string text = OneLine(name.toStdString());
    // Block::Take refuses names under 4 characters, so a short one gives way to the whole address.
    if (Chars(text) < 4) {
        text = OneLine(std::string(url));
    }
    return text;
}

std::string ToText(const TopicArray& topics) {
    std::string text = std::string(Header) + " " + std::to_string(Version) + "\n";
    text += "# One topic per block: name=, description=, url= and its options.\n";
    for (const TopicTable& topic : topics) {
        // Fetched with "http://" in front, so imported with it too.
        std::string url = topic.Url;
        const QString address = QString::fromUtf8(url.data(), qsizetype(url.size()));
        if (!address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
            !address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) &&
            url.find("http://") == std::string::npos) {
            url.insert(0, "http://");
        }
        // The leading line end makes the blank line that separates blocks. OneLine turns line ends
        // inside a value into blanks, so a value cannot start a line or a block of its own.
        text += "\nname=" + OneLine(topic.Name) + "\n";
        text += "description=" + OneLine(topic.Description) + "\n";
        text += "url=" + OneLine(url) + "\n";
        if (topic.Rules) {
            text += topic.Rules->Options().ToText();
        }
    }
    return text;
}

void Write(const TopicArray& topics, const std::filesystem::path& file) {
    const std::string text = ToText(topics);
    const std::filesystem::path target = FollowLinks(file);
    // The temporary file lies beside the target, as a rename cannot cross file systems; the
    // process id keeps two running programs from sharing one.
    std::filesystem::path temp = target;
    temp += "." + std::to_string(::getpid()) + ".tmp";
    std::error_code statusError;
    const std::filesystem::file_status before = std::filesystem::status(target, statusError);
    try {
        ByteWriter stream(temp);
        // The old file's mode is set before any text is written, so a private file's text does not
        // sit under wider rights meanwhile. With no file there yet, the new one keeps its default
        // mode.
        if (std::filesystem::is_regular_file(before)) {
            std::error_code ignored; // a file system without modes keeps its own
            std::filesystem::permissions(temp, before.permissions(), ignored);
        }
        stream.Write(text.data(), text.size());
        // The data must be on the disk before the rename, or a crash could leave the target's name
        // on an incomplete file.
        stream.Commit();
        std::error_code ec;
        std::filesystem::rename(temp, target, ec);
        if (ec) {
            throw FileError(target, "cannot replace the file: " + ec.message());
        }
    } catch (const FileError& e) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        // A failed rename already names the target. Other messages have the temporary path and ":
        // " cut off the front, which relies on how FileError builds its message.
        if (e.File == target) {
            throw;
        }
        // Named after the file the user chose, not the temporary one.
        const std::string why = std::string(e.what()).substr(temp.string().size() + 2);
        throw FileError(target, why);
    }
    SyncFolder(target.parent_path());
}

Import FromText(std::string_view text) {
    Import import;
    Lines lines(text);
    std::string_view first;
    // An empty text also ends here, with no error and no topics.
    if (!lines.Next(first)) {
        import.Error = lines.Error();
        return import;
    }
    // Only the very first line can be the header; with a blank line or a comment above it, the
    // text is read as a plain list.
    const std::optional<int> version = HeaderVersion(first);
    if (!version) {
        import.PlainList = true;
        ReadPlainList(lines, first, import);
    } else if (*version == 0) {
        import.Error = AtLine(1, "the format's version is not a number");
    } else if (*version > Version) {
        import.Error = AtLine(1, "the file is of version " + std::to_string(*version) +
                                     " of the format, made by a newer Postwarden; this one "
                                     "reads version " +
                                     std::to_string(Version));
    } else {
        ReadBlocks(lines, import);
    }
    // All or nothing: topics read before the bad line are dropped as well.
    if (!import.Error.empty()) {
        import.Topics.clear();
        import.Duplicates.clear();
    }
    return import;
}

Import Read(const std::filesystem::path& file) {
    Import import;
    try {
        ByteReader stream(file);
        // Tested before the text is allocated, so an oversized file costs no memory.
        if (stream.Remaining() > MaxFileBytes) {
            import.Error = file.string() + ": the file is larger than " +
                           std::to_string(MaxFileBytes >> 20) + " MiB: this is no topics file";
            return import;
        }
        std::string text(stream.Remaining(), '\0');
        stream.Read(text.data(), text.size(), "the file");
        import = FromText(text);
    } catch (const FileError& e) {
        import.Error = e.what();
        // The FileError message already names the file; going on would put the name in front
        // twice.
        return import;
    }
    if (!import.Error.empty()) {
        import.Error = file.string() + ": " + import.Error;
    }
    return import;
}

// Splits the topics by whether their address is already watched, keeping their order: watched
// addresses go to `Watched`, the other entries stay in `Topics`.
void LeaveOutWatched(Import& import, const TopicArray& topics) {
    std::unordered_set<std::string_view> watched;
    watched.reserve(topics.size());
    for (const TopicTable& topic : topics) {
        // The set holds views into the strings of `topics`, which must stay unchanged while it is
        // in use.
        watched.insert(topic.Url);
    }
    std::vector<Entry> kept;
    kept.reserve(import.Topics.size());
    for (Entry& entry : import.Topics) {
        if (watched.contains(entry.Url)) {
            import.Watched.push_back(entry.Url);
        } else {
            kept.push_back(std::move(entry));
        }
    }
    import.Topics = std::move(kept);
}

} // namespace TopicExchange
