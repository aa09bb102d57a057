/*
 * Checks how watched topics are written to a text file and read back, and which files are refused.
 * The tests use ToText and FromText where the text alone matters, and Write and Read where the
 * file system does. Reading reports trouble in the Error field of the Import it returns, while a
 * failed write throws FileError and leaves the old file as it was. A file is read either as a
 * plain list of addresses or, when it begins with the version line, as blocks of key=value lines
 * parted by blank lines.
 */
#include "topics/TopicExchange.h"
#include "topics/FileError.h"
#include "topics/TopicRules.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

using TopicExchange::Entry;
using TopicExchange::Import;

// Makes a topic as the exporter takes it, with the options turned into Rules; when none are given
// the default options are used.
TopicTable Watched(std::string name, std::string description, std::string url,
                   TopicOptions options = {}) {
    TopicTable topic{
        .Name = std::move(name), .Description = std::move(description), .Url = std::move(url)};
    topic.Rules = TopicRules::Make(options);
    return topic;
}

// Keeps the order of the import, so comparing the result also checks which topic came first.
std::vector<std::string> Urls(const Import& import) {
    std::vector<std::string> urls;
    for (const Entry& entry : import.Topics) {
        urls.push_back(entry.Url);
    }
    return urls;
}

// The names in `folder`, in order.
std::string Files(const std::filesystem::path& folder) {
    // A directory iterator gives names in no fixed order, so the set sorts them. Each name is
    // followed by a space, hence "topics.txt " for a folder with that one file.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    std::string list;
    for (const std::string& name : names) {
        list += name + " ";
    }
    return list;
}

TEST(TopicExchange, ExportThenImportGivesTheSameTopics) {
    // The values hold what the format itself uses: "=" in a phrase and in addresses, so only the
    // first one on a line may end the key, a "#" at the start of a description, and spaces at the
    // start of a name, which must not be trimmed.
    const TopicArray topics = {
        Watched("Release notes", "The project's release thread",
                "https://forum.example.org/thread/42?page=3&x=%20",
                {.Alert = AlertWhen::TextAppears, .Phrase = "Grüße = 2", .IntervalMinutes = 30}),
        Watched("  Spaced  name  ", "# not a comment in a value", "http://127.0.0.1:8080/a=b",
                {.IgnorePattern = "posted [0-9]+ ago", .PatternIsRegex = true}),
        Watched("Wetter ☂ heute", "https://weather.example.org/", "https://weather.example.org/",
                {.IgnoreNumbers = true}),
    };
    TempDir dir;
    TopicExchange::Write(topics, dir / "topics.txt");
    const std::string text = ReadFileBytes(dir / "topics.txt");
    EXPECT_EQ(text.substr(0, text.find('\n')), "Postwarden topics 1");

    const Import back = TopicExchange::Read(dir / "topics.txt");
    ASSERT_EQ(back.Error, "");
    EXPECT_FALSE(back.PlainList);
    ASSERT_EQ(back.Topics.size(), topics.size());
    for (size_t i = 0; i < topics.size(); ++i) {
        EXPECT_EQ(back.Topics[i], (Entry{topics[i].Name, topics[i].Description, topics[i].Url,
                                         topics[i].Rules->Options()}))
            << i;
    }
    // Page texts and states stay at home.
    EXPECT_EQ(text.find("LastText"), std::string::npos);
}

TEST(TopicExchange, ExportWritesEachValueOnOneLine) {
    // The import refuses control characters in names and descriptions, so the export has to
    // replace them: each becomes one space, which makes two for a CR LF pair. The byte 0xff is not
    // valid UTF-8 and becomes U+FFFD, the three bytes EF BF BD.
    const TopicArray topics = {
        Watched("two\nlines\tand\x01more", "cr\r\nlf", "https://example.org/"),
        Watched("bad \xff bytes", "desc", "example.org/no-scheme"),
    };
    const Import back = TopicExchange::FromText(TopicExchange::ToText(topics));
    ASSERT_EQ(back.Error, "");
    ASSERT_EQ(back.Topics.size(), 2u);
    EXPECT_EQ(back.Topics[0].Name, "two lines and more");
    EXPECT_EQ(back.Topics[0].Description, "cr  lf");
    EXPECT_EQ(back.Topics[1].Name, "bad \xEF\xBF\xBD bytes");
    // The checks fetch an address without a scheme over http: so it goes out.
    EXPECT_EQ(back.Topics[1].Url, "http://example.org/no-scheme");
}

TEST(TopicExchange, GoodFilesAreRead) {
    struct Case {
        const char* What;
        std::string Text;
        std::vector<std::string> Urls;
        // Addresses left out because an earlier topic has them, listed once each: the same address
        // given three times makes one entry here.
        std::vector<std::string> Duplicates;
        // True for the cases without a version line, except the empty file, which is no error and
        // gives no topics.
        bool PlainList;
    };
    const std::vector<Case> cases = {
        {"plain list with blanks, comments and CRLF",
         "# my threads\r\n\r\nhttps://a.example.org/t/1\r\n   \r\n  http://b.example.org/  \r\n"
         "#https://commented.example.org/\r\n",
         {"https://a.example.org/t/1", "http://b.example.org/"},
         {},
         true},
        {"plain list with a byte order mark and no last line end",
         "\xEF\xBB\xBFhttps://a.example.org/",
         {"https://a.example.org/"},
         {},
         true},
        {"duplicates: the first wins",
         "https://a.example.org/\nhttps://b.example.org/\nhttps://a.example.org/\n"
         "https://a.example.org/\n",
         {"https://a.example.org/", "https://b.example.org/"},
         {"https://a.example.org/"},
         true},
        {"versioned, url alone, CRLF, comments, extra blank lines",
         "Postwarden topics 1\r\n\r\n\r\n# note\r\nurl=https://a.example.org/x\r\n\r\n\r\n",
         {"https://a.example.org/x"},
         {},
         false},
        {"versioned duplicates",
         "Postwarden topics 1\nname=First\nurl=https://a.example.org/\n\n"
         "name=Second\nurl=https://a.example.org/\n",
         {"https://a.example.org/"},
         {"https://a.example.org/"},
         false},
        {"empty file", "", {}, {}, false},
    };
    for (const Case& c : cases) {
        const Import import = TopicExchange::FromText(c.Text);
        EXPECT_EQ(import.Error, "") << c.What;
        EXPECT_EQ(Urls(import), c.Urls) << c.What;
        EXPECT_EQ(import.Duplicates, c.Duplicates) << c.What;
        EXPECT_EQ(import.PlainList, c.PlainList) << c.What;
    }
    // Index 4 is the "versioned duplicates" case, so a case put in before it shifts this number.
    // The first topic wins together with its name.
    const Import dup = TopicExchange::FromText(cases[4].Text);
    EXPECT_EQ(dup.Topics[0].Name, "First");
}

TEST(TopicExchange, PlainListNamesComeFromTheAddress) {
    const Import import = TopicExchange::FromText(
        "https://forum.example.org/threads/42/\nhttps://forum.example.org/viewtopic.php?t=7\n"
        "http://a.b\n");
    ASSERT_EQ(import.Error, "");
    ASSERT_EQ(import.Topics.size(), 3u);
    // The name is the host and the last part of the path, with the query if there is one. The
    // closing slash of "/threads/42/" is dropped, which leaves "42".
    EXPECT_EQ(import.Topics[0].Name, "forum.example.org 42");
    EXPECT_EQ(import.Topics[1].Name, "forum.example.org viewtopic.php?t=7");
    EXPECT_EQ(import.Topics[2].Name, "http://a.b"); // "a.b" is shorter than a name may be
    for (const Entry& entry : import.Topics) {
        EXPECT_EQ(entry.Description, entry.Url);
        EXPECT_TRUE(entry.Options.IsDefault());
    }
}

TEST(TopicExchange, BadFilesAreRefusedWholeNamingTheLine) {
    struct Case {
        const char* What;
        std::string Text;
        std::string Reason; // a part of the error
    };
    const std::string header = "Postwarden topics 1\n";
    // "binary junk" has its length given because it holds NULs, and is split after the 7F since
    // the E would otherwise be read as part of the hex escape. "address too long" has 22 + 32767 =
    // 32789 characters, past the limit for an address but well below the 131072 bytes allowed for
    // a line, so it is the address that gets refused.
    const std::vector<Case> cases = {
        {"newer version", "Postwarden topics 2\nurl=https://a.example.org/\n",
         "line 1: the file is of version 2 of the format, made by a newer Postwarden"},
        {"version not a number", "Postwarden topics one\n", "line 1: the format's version"},
        {"binary junk",
         std::string("\x7F"
                     "ELF\x02\x01\x01\0\0\0",
                     10) +
             "\n",
         "line 1: the line is not UTF-8 text"},
        {"NUL in a later line",
         "https://a.example.org/\nhttps://b" + std::string(1, '\0') + ".example.org/\n",
         "line 2: the line is not UTF-8 text"},
        {"not UTF-8", header + "name=Caf\xe9 talk\nurl=https://a.example.org/\n",
         "line 2: the line is not UTF-8 text"},
        {"a 10 MB line", "https://a.example.org/\n" + std::string(10'000'000, 'x') + "\n",
         "line 2: the line is longer than 131072 bytes (10000000)"},
        {"file: address", "https://a.example.org/\nfile:///etc/passwd\n",
         "line 2: \"file:///etc/passwd\" is not an http or https address"},
        {"javascript: address", header + "url=javascript:alert(1)\n",
         "line 2: \"javascript:alert(1)\" is not an http or https address"},
        {"a foreign text file", "Dear diary,\ntoday I watched nothing.\n",
         "line 1: \"Dear diary,\" is not an http or https address"},
        {"control character in an address", "https://a.example.org/\x01x\n", "line 1: "},
        {"control character in a name", header + "name=tab\there\nurl=https://a.example.org/\n",
         "line 2: the name holds a control character"},
        {"control character in a description",
         header + "url=https://a.example.org/\ndescription=a\x1b[31m\n",
         "line 3: the description holds a control character"},
        {"unknown key", header + "url=https://a.example.org/\ncolour=red\n",
         "line 3: unknown option \"colour\""},
        {"missing url", header + "\nname=Lonely topic\ninterval=5\n\nurl=https://a.example.org/\n",
         "line 3: the topic that starts here has no \"url=\" line"},
        {"two topics without a blank line",
         header + "url=https://a.example.org/\nurl=https://b.example.org/\n",
         "line 3: \"url\" is given twice"},
        {"a line that is no key=value", header + "https://a.example.org/\n",
         "line 2: not a \"key=value\" line"},
        {"short name", header + "name=abc\nurl=https://a.example.org/\n",
         "line 2: the name must have at least 4 characters"},
        {"bad option value", header + "url=https://a.example.org/\ninterval=0\n",
         "line 3: interval must be a number of minutes from 1 to 1440"},
        {"options with a problem", header + "url=https://a.example.org/\nalert=appears\n",
         "line 2: the topic that starts here: give the text"},
        {"address too long", "https://a.example.org/" + std::string(32767, 'x') + "\n",
         "line 1: the address is longer than 32767 characters"},
    };
    for (const Case& c : cases) {
        const Import import = TopicExchange::FromText(c.Text);
        EXPECT_NE(import.Error.find(c.Reason), std::string::npos)
            << c.What << " gave: " << import.Error;
        // One bad line refuses the whole file: even the good addresses before it are not handed
        // out.
        EXPECT_TRUE(import.Topics.empty()) << c.What;
        EXPECT_TRUE(import.Duplicates.empty()) << c.What;
    }
}

TEST(TopicExchange, AHundredThousandLinesAreTheMostTaken) {
    std::string text;
    // The numbers run from 0, so the 100000th line ends in 99999, as the name checked below does.
    // With one line more the file is refused whole and not cut down to the limit.
    for (int i = 0; i < 100000; ++i) {
        text += "https://forum.example.org/t/" + std::to_string(i) + "\n";
    }
    const Import full = TopicExchange::FromText(text);
    ASSERT_EQ(full.Error, "");
    EXPECT_EQ(full.Topics.size(), 100000u);
    EXPECT_EQ(full.Topics.back().Name, "forum.example.org 99999");

    const Import over = TopicExchange::FromText(text + "https://one.more.example.org/\n");
    EXPECT_EQ(over.Error, "the file holds more than 100000 topics");
    EXPECT_TRUE(over.Topics.empty());
}

TEST(TopicExchange, WatchedAddressesAreToldApartAndLeftOut) {
    Import import = TopicExchange::FromText(
        "https://a.example.org/\nhttps://b.example.org/\nhttps://c.example.org/\n");
    const TopicArray topics = {Watched("Old one", "d", "https://b.example.org/"),
                               Watched("Other", "d", "https://z.example.org/")};
    // Topics are matched by address: the watched one has a name of its own, yet b.example.org
    // moves from Topics to Watched. The watched z.example.org is not in the import and leaves no
    // trace there.
    TopicExchange::LeaveOutWatched(import, topics);
    EXPECT_EQ(Urls(import),
              (std::vector<std::string>{"https://a.example.org/", "https://c.example.org/"}));
    EXPECT_EQ(import.Watched, std::vector<std::string>{"https://b.example.org/"});
}

TEST(TopicExchange, FilesThatCannotBeReadNameTheFile) {
    TempDir dir;
    const Import missing = TopicExchange::Read(dir / "missing.txt");
    EXPECT_NE(missing.Error.find("missing.txt: cannot open the file for reading"),
              std::string::npos)
        << missing.Error;
    const Import folder = TopicExchange::Read(dir.Path());
    EXPECT_NE(folder.Error.find("it is a folder"), std::string::npos) << folder.Error;

    // Larger than any topics file: refused before it is read.
    const auto big = dir / "big.txt";
    WriteFileBytes(big, "https://a.example.org/\n");
    // Makes the file 67108865 bytes long, one more than 64 MiB. The added bytes read as NUL, which
    // would be refused as not UTF-8, so the size message shows which check comes first.
    std::filesystem::resize_file(big, (size_t{64} << 20) + 1);
    const Import huge = TopicExchange::Read(big);
    EXPECT_NE(huge.Error.find("big.txt: the file is larger than 64 MiB"), std::string::npos)
        << huge.Error;

    WriteFileBytes(dir / "bad.txt", "https://a.example.org/\nftp://b.example.org/\n");
    const Import bad = TopicExchange::Read(dir / "bad.txt");
    // Read puts the file's name before the line number, so the message names both.
    EXPECT_NE(bad.Error.find("bad.txt: line 2: "), std::string::npos) << bad.Error;
}

TEST(TopicExchange, WriteReplacesAtOnceAndAFailedWriteKeepsTheOldFile) {
    TempDir dir;
    const auto file = dir / "topics.txt";
    WriteFileBytes(file, "old content\n");
    std::filesystem::permissions(file, std::filesystem::perms(0644));
    TopicExchange::Write({Watched("Some topic", "d", "https://a.example.org/")}, file);
    // No temporary file may be left beside the target; the same is checked again after the failed
    // write.
    EXPECT_EQ(Files(dir.Path()), "topics.txt ");
    EXPECT_EQ(TopicExchange::Read(file).Topics.size(), 1u);
    // Whom the user let read the file may still read it.
    EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0644));

    // A file size limit makes the write fail part way, as a full disk does.
    const std::string before = ReadFileBytes(file);
    // The 200 descriptions alone take 20000 bytes, far past the 4096 the limit below allows.
    TopicArray many;
    for (int i = 0; i < 200; ++i) {
        many.push_back(Watched("Topic number " + std::to_string(i), std::string(100, 'd'),
                               "https://a.example.org/" + std::to_string(i)));
    }
    // SIGXFSZ would end the process at the limit; once it is ignored, the write returns an error
    // that can be raised as FileError.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    // In the handler, rfind from position 0 gives 0 only when the message starts with the path.
    try {
        TopicExchange::Write(many, file);
        ADD_FAILURE() << "no error raised";
    } catch (const FileError& e) {
        // Named after the user's file, not the temporary one.
        EXPECT_EQ(std::string(e.what()).rfind(file.string() + ": write error", 0), 0u) << e.what();
    }
    // The limit has to be lifted before the writes that follow, or they could fail because of it
    // and not because of the folder in the way.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(ReadFileBytes(file), before);
    EXPECT_EQ(Files(dir.Path()), "topics.txt ");

    // A non-empty folder in the way cannot be replaced.
    std::filesystem::create_directory(dir / "taken");
    WriteFileBytes(dir / "taken" / "keep", "x");
    EXPECT_THROW(TopicExchange::Write(many, dir / "taken"), FileError);
    EXPECT_EQ(ReadFileBytes(dir / "taken" / "keep"), "x");
    EXPECT_EQ(Files(dir.Path()), "taken topics.txt ");
    // The parent folder does not exist, and Write throws instead of creating it.
    EXPECT_THROW(TopicExchange::Write(many, dir / "no-such-folder" / "t.txt"), FileError);
}

} // namespace
