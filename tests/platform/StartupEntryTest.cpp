/*
 * Checks the autostart entry that launches the program at login: the quoting of the path in its
 * Exec line, the file's place and content, and the cases in which nothing may be changed. The
 * escaping is tested from three sides: against fixed expected texts, through a small launcher
 * model that must get the original path back, and by letting GLib start a real script. Tests of
 * refused writes use a file in the folder's place or an unprivileged child process, and then check
 * that the old content is still there.
 */
#include "platform/StartupEntry.h"

#include "support/ChildProcess.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The exact bytes expected in the file. exec has to come with its quotes and escapes already in
// place.
std::string EntryFor(const std::string& exec) {
    return "[Desktop Entry]\nType=Application\nName=Postwarden\nExec=" + exec + "\n";
}

// What a launcher makes of an Exec value, step by step in the order that
// freedesktop.org's desktop entry rules give: the key file's string escapes,
// then the quoting, then the field codes (of which only "%%" may appear).
QStringList LaunchArguments(const QString& value) {
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash that ends the value has nothing to escape and is kept as it is.
        if (value[i] == u'\\' && i + 1 < value.size()) {
            // Steps past the escaped character, so that in a doubled backslash the second one does
            // not start an escape of its own.
            const QChar code = value[++i];
            unescaped += code == u'n'   ? QChar(u'\n')
                         : code == u't' ? QChar(u'\t')
                         : code == u'r' ? QChar(u'\r')
                         : code == u's' ? QChar(u' ')
                                        : code;
        } else {
            unescaped += value[i];
        }
    }
    QStringList arguments;
    QString current;
    bool inQuotes = false;
    bool inArgument = false;
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        const QChar ch = unescaped[i];
        // Only inside quotes does a backslash take the next character literally, be it a quote or
        // another backslash.
        if (inQuotes && ch == u'\\' && i + 1 < unescaped.size()) {
            current += unescaped[++i];
        } else if (ch == u'"') {
            inQuotes = !inQuotes;
            // Set by the quote itself, so that a pair of quotes with nothing between them still
            // counts as an empty argument.
            inArgument = true;
        } else if (ch == u' ' && !inQuotes) {
            // Several spaces in a row end one argument and do not add empty ones.
            if (inArgument) {
                arguments.append(current);
            }
            current.clear();
            inArgument = false;
        } else {
            current += ch;
            inArgument = true;
        }
    }
    // The last argument has no space after it and would otherwise be lost.
    if (inArgument) {
        arguments.append(current);
    }
    for (QString& argument : arguments) {
        // A single '%' passes unchanged, so a path with one unescaped '%' would slip through. The
        // sample path ending in "%%" does not: unescaped, it would come back one '%' short.
        argument.replace(QStringLiteral("%%"), QStringLiteral("%"));
    }
    return arguments;
}

std::vector<QString> AwkwardPaths() {
    return {
        QStringLiteral("/opt/postwarden/postwarden"),
        QStringLiteral("/home/user/My Programs/post warden"),
        QStringLiteral("/tmp/\"quoted\" 'single' name"),
        QStringLiteral("/tmp/$HOME `id` $(id)"),
        QStringLiteral("/tmp/back\\slash\\"),
        QStringLiteral("/tmp/100% %f %u %%"),
        QStringLiteral("/tmp/new\nline\ttab;&|<>~*?#"),
        QString::fromUtf8("/tmp/ünïcødé 日本"),
    };
}

TEST(StartupEntry, ExecValueQuotesAndEscapesByTheDesktopEntryRules) {
    struct Case {
        const char* Path;
        const char* Exec;
    };
    // A backslash grows to four: the quoting doubles it and the string escapes double both again.
    // A quote, '$' or backtick gets one backslash from the quoting, which then becomes two. A
    // newline needs no quoting escape, only the string escape, written as a backslash and an n.
    const Case cases[] = {
        {"/opt/postwarden/postwarden", R"("/opt/postwarden/postwarden")"},
        {"/opt/My Apps/postwarden", R"("/opt/My Apps/postwarden")"},
        {R"(/a/"q"/p)", R"("/a/\\"q\\"/p")"},
        {"/a/$x`y`", R"("/a/\\$x\\`y\\`")"},
        {R"(/a\b)", R"("/a\\\\b")"},
        {"/a/100%f", R"("/a/100%%f")"},
        {"/a/new\nline", R"("/a/new\nline")"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StartupEntry::ExecValue(QString::fromUtf8(c.Path)), QString::fromUtf8(c.Exec))
            << c.Path;
    }
}

TEST(StartupEntry, EveryPathLaunchesAsOneArgument) {
    for (const QString& path : AwkwardPaths()) {
        const QString exec = StartupEntry::ExecValue(path);
        EXPECT_EQ(LaunchArguments(exec), QStringList{path}) << exec.toStdString();
        // A real newline would end the Exec line and turn the rest of the path into a line of its
        // own.
        EXPECT_FALSE(exec.contains(u'\n')) << exec.toStdString();
    }
}

TEST(StartupEntry, WrittenAndRemovedInTheAutostartFolder) {
    TempDir dir;
    ScopedEnv xdg("XDG_CONFIG_HOME", EnvPath(dir / "config"));
    const fs::path file = dir / "config/autostart/Postwarden.desktop";
    StartupEntry entry;
    EXPECT_EQ(entry.Location(), QPath(file));
    EXPECT_FALSE(entry.Exists());
    EXPECT_TRUE(entry.Remove()) << "no entry is no error";

    const QString program = QStringLiteral("/home/user/My Programs/Post Warden/postwarden");
    ASSERT_TRUE(entry.Write(program)); // creates the missing folders
    EXPECT_TRUE(entry.Exists());
    EXPECT_EQ(ReadFileBytes(file), EntryFor("\"/home/user/My Programs/Post Warden/postwarden\""));

    ASSERT_TRUE(entry.Write(QStringLiteral("/usr/bin/postwarden"))); // replaces the earlier one
    EXPECT_EQ(ReadFileBytes(file), EntryFor("\"/usr/bin/postwarden\""));

    ASSERT_TRUE(entry.Remove());
    EXPECT_FALSE(fs::exists(file));
    // Removing the entry leaves the folder, which may hold the entries of other programs.
    EXPECT_TRUE(fs::is_directory(dir / "config/autostart"));
}

TEST(StartupEntry, OnlyAFullPathIsWritten) {
    TempDir dir;
    StartupEntry entry(QPath(dir / "autostart/Postwarden.desktop"));
    EXPECT_FALSE(entry.Write(QString()));
    EXPECT_FALSE(entry.Write(QStringLiteral("postwarden")));
    // The path is refused before any folder is created.
    EXPECT_FALSE(fs::exists(dir / "autostart"));
}

TEST(StartupEntry, FolderThatCannotBeCreatedOrWrittenChangesNothing) {
    TempDir dir;
    WriteFileBytes(dir / "autostart", "a file where the folder should be");
    StartupEntry blocked(QPath(dir / "autostart/Postwarden.desktop"));
    EXPECT_FALSE(blocked.Write(QStringLiteral("/usr/bin/postwarden")));
    EXPECT_EQ(ReadFileBytes(dir / "autostart"), "a file where the folder should be");

    // A folder of root's, seen by a user without privileges.
    fs::create_directory(dir / "closed");
    WriteFileBytes(dir / "closed/Postwarden.desktop", EntryFor("\"/usr/bin/postwarden\""));
    // Mode 0705. The outer folder needs it as well: without the right to enter it, the user could
    // not even reach the inner one, and the checks would fail for the wrong reason.
    const auto readAndSearch =
        fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(dir.Path(), readAndSearch);
    fs::permissions(dir / "closed", readAndSearch);
    const int status = AsUnprivilegedUser([&] {
        StartupEntry closed(QPath(dir / "closed/Postwarden.desktop"));
        StartupEntry uncreatable(QPath(dir / "closed/sub/Postwarden.desktop"));
        return Check(!closed.Write(QStringLiteral("/opt/other")), "entry replaced") &&
               Check(!closed.Remove(), "entry removed") &&
               Check(!uncreatable.Write(QStringLiteral("/opt/other")), "folder created");
    });
    if (status == 77) {
        GTEST_SKIP() << "cannot run as an unprivileged user";
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFileBytes(dir / "closed/Postwarden.desktop"),
              EntryFor("\"/usr/bin/postwarden\""));
    EXPECT_FALSE(fs::exists(dir / "closed/sub"));
}

// GLib's desktop-entry loader, as GNOME's session uses it, starts the
// entry: the program must receive exactly its own path and no arguments.
TEST(StartupEntry, GlibLaunchesExactlyTheProgram) {
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty()) {
        GTEST_SKIP() << "gio is not installed";
    }
    TempDir dir;
    // GLib refuses any program path with '%' in it (it looks for the path
    // before undoing "%%"), so that one is left to the escaping test above.
    const fs::path program = dir / "My \"Apps\" $HOME `id` back\\slash 'q' ü;&|<>~*?#()";
    const fs::path record = dir / "arguments";
    // printf repeats its format for each argument, so the record is the script's own path and a
    // '|', followed by one more piece for every extra argument. Renaming the finished ".part" file
    // means that the record is complete as soon as it exists.
    WriteFileBytes(program, "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\" > \"$RECORD.part\"\n"
                            "mv \"$RECORD.part\" \"$RECORD\"\n");
    fs::permissions(program, fs::perms::owner_all);

    StartupEntry entry(QPath(dir / "autostart/Postwarden.desktop"));
    ASSERT_TRUE(entry.Write(QPath(program)));

    QProcess launcher;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The script inherits this from gio, so the place of the record need not be passed as an
    // argument, which would spoil the result.
    environment.insert(QStringLiteral("RECORD"), QPath(record));
    launcher.setProcessEnvironment(environment);
    launcher.start(gio, {QStringLiteral("launch"), entry.Location()});
    ASSERT_TRUE(launcher.waitForFinished(60000));
    ASSERT_EQ(launcher.exitCode(), 0) << launcher.readAllStandardError().toStdString();
    // gio may end before the program it launched has written anything, so the record is polled
    // for, up to 600 times 100 ms, about a minute.
    for (int i = 0; i < 600 && !fs::exists(record); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(ReadFileBytes(record), program.string() + "|");
}

} // namespace
