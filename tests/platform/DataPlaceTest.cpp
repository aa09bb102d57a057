// Where the topics live: beside a copy the user runs from its own folder,
// in the user's data folder for an installed program, and wherever a data
// file already is beside the executable.
#include "platform/DataPlace.h"
#include "platform/ConfigFolder.h"
#include "platform/HomeFolder.h"
#include "platform/InstallLayout.h"

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A program laid out as an install lays it out: the executable in its
// private folder under `prefix`, the public link in bin/ (when `link`).
fs::path InstalledProgram(const fs::path& prefix, bool link = true) {
    // The caller's `prefix` becomes the root of the layout, so the program is always
    // `prefix`/lib/postwarden/postwarden. That path is returned, and the tests find the data file
    // and the public link from it.
    const fs::path folder = prefix / "lib" / "postwarden";
    fs::create_directories(folder);
    const fs::path program = folder / "postwarden";
    WriteFileBytes(program, "program");
    // Where bin/ lies is taken from InstallLayout, not written out a second time here, so the
    // helper and the code under test cannot disagree. `lexically_normal` folds the joined path as
    // text, which works although the bin folder does not exist yet.
    const fs::path bin = (folder / InstallLayout::BinFromProgram()).lexically_normal();
    fs::create_directories(bin);
    if (link) {
        // A relative symlink target is resolved from the folder that holds the link, so it has to
        // be worked out from `bin`. The program must be written first, because it is what the link
        // leads to.
        fs::create_symlink(fs::relative(program, bin), bin / "postwarden");
    }
    return program;
}

} // namespace

TEST(DataPlace, FollowsTheRuleForCopiesInstallsAndFilesAlreadyThere) {
    TempDir dir;
    // The variable points into the temp folder, so the place for an installed program is known
    // exactly: data/postwarden/postwarden.dat under `dir`.
    ScopedEnv data("XDG_DATA_HOME", QPath(dir / "data").toUtf8());
    const fs::path user = dir / "data" / "postwarden" / "postwarden.dat";

    struct Case {
        const char* what;
        std::function<fs::path(const fs::path& root)> program; // makes the layout
        // The answer expected from IsInstalled. It is kept apart from `beside` because the two can
        // both be true: an installed program with a data file next to it keeps using that file.
        bool installed;
        // True expects the data file in the program's own folder, false expects it in the user's
        // data folder.
        bool beside;
    };
    const std::vector<Case> cases = {
        {"a copy in a folder it can write",
         [](const fs::path& root) {
             fs::create_directories(root / "build" / "bin");
             WriteFileBytes(root / "build" / "bin" / "postwarden", "program");
             return root / "build" / "bin" / "postwarden";
         },
         false, true},
        {"an installed program", [](const fs::path& root) { return InstalledProgram(root); }, true,
         false},
        {"an installed program with a data file beside it (an older install)",
         [](const fs::path& root) {
             const fs::path program = InstalledProgram(root);
             WriteFileBytes(program.parent_path() / "postwarden.dat", "3.0");
             return program;
         },
         true, true},
        {"a data file beside it that is a broken link",
         [](const fs::path& root) {
             const fs::path program = InstalledProgram(root);
             // gone.dat is never created, so a check that follows the link, as `fs::exists` does,
             // would report no file. The expected place is still beside the program: the name
             // being taken is enough.
             fs::create_symlink(root / "gone.dat", program.parent_path() / "postwarden.dat");
             return program;
         },
         true, true},
        {"the install layout without the link in bin/ (a copied folder)",
         [](const fs::path& root) { return InstalledProgram(root, false); }, false, true},
        {"a link in bin/ that leads to another program",
         [](const fs::path& root) {
             const fs::path program = InstalledProgram(root);
             const fs::path link =
                 (program.parent_path() / InstallLayout::BinFromProgram() / "postwarden");
             // The right link has to go first, since `create_symlink` fails on a name that exists.
             // The new one leads to a real file, so this case shows that a working link in bin/ is
             // not enough: it must lead to this very program.
             fs::remove(link);
             WriteFileBytes(root / "other", "other program");
             fs::create_symlink(root / "other", link);
             return program;
         },
         false, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds in a folder of its own, case1, case2 and so on, so a data file left by
        // one layout cannot sway the next.
        const fs::path root = dir / ("case" + std::to_string(++n));
        const fs::path program = c.program(root);
        EXPECT_EQ(InstallLayout::IsInstalled(program), c.installed);
        const fs::path chosen = DataPlace::For(program, "postwarden.dat");
        EXPECT_EQ(chosen, c.beside ? program.parent_path() / "postwarden.dat" : user);
    }
}

TEST(DataPlace, TheUserFolderIsMadePrivateAndOnlyWhenAsked) {
    TempDir dir;
    // The program lies under usr, outside the home folder used below, so building the layout does
    // not create anything that the later check on home would trip over.
    const fs::path program = InstalledProgram(dir / "usr");
    ScopedEnv data("XDG_DATA_HOME", QPath(dir / "home" / ".local" / "share").toUtf8());
    const fs::path folder = dir / "home" / ".local" / "share" / "postwarden";

    // With false as the last argument the path is worked out and returned, but no folder is made.
    // This call has to come before the one that creates them, or the check that home is missing
    // would mean nothing.
    EXPECT_EQ(DataPlace::For(program, "postwarden.dat", false), folder / "postwarden.dat");
    EXPECT_FALSE(fs::exists(dir / "home")) << "asking where is no reason to make anything";

    EXPECT_EQ(DataPlace::For(program, "postwarden.dat"), folder / "postwarden.dat");
    for (const fs::path& made : {dir / "home", dir / "home" / ".local", folder}) {
        SCOPED_TRACE(made.string());
        ASSERT_TRUE(fs::is_directory(made));
        // The mask keeps the nine read, write and execute bits, so the comparison is with mode
        // 0700 exactly. The parents are checked as well as the last folder, because they had to be
        // made on the way.
        EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);
    }
    // A folder that is there already keeps its mode.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    // The folder now has mode 0750. A call that set 0700 again on a folder it merely found would
    // fail the next check.
    DataPlace::For(program, "postwarden.dat");
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

TEST(DataPlace, UserDataFolderFollowsTheXdgRules) {
    TempDir dir;
    ScopedEnv home("HOME", QPath(dir / "home").toUtf8());
    const fs::path fallback = dir / "home" / ".local" / "share";
    {
        ScopedEnv data("XDG_DATA_HOME");
        EXPECT_EQ(DataPlace::UserDataFolder(), fallback);
    }
    // The XDG rules want an absolute path here. An empty or a relative value counts as not set and
    // gives the fallback under HOME.
    for (const char* ignored : {"", "relative/share"}) {
        ScopedEnv data("XDG_DATA_HOME", ignored);
        EXPECT_EQ(DataPlace::UserDataFolder(), fallback) << ignored;
    }
    // The folder named mine is never created, so the expected result needs the ".." folded as
    // text: mine/../data becomes data.
    ScopedEnv data("XDG_DATA_HOME", QPath(dir / "mine" / ".." / "data").toUtf8());
    EXPECT_EQ(DataPlace::UserDataFolder(), dir / "data");
    EXPECT_EQ(DataPlace::UserFolder(), dir / "data" / "postwarden");
}

TEST(DataPlace, WithoutHomeTheAccountsHomeFolderIsTaken) {
    // A start from a service manager or `env -i` has no HOME: the data is
    // still found in the user's own folder, as other programs find it.
    passwd* account = ::getpwuid(::getuid());
    ASSERT_NE(account, nullptr);
    // The account's entry may hold a trailing or doubled slash. It is cleaned first because the
    // checks below compare plain strings.
    const fs::path home = QDir::cleanPath(QString::fromLocal8Bit(account->pw_dir)).toStdString();
    ScopedEnv data("XDG_DATA_HOME");
    ScopedEnv config("XDG_CONFIG_HOME");
    for (const char* unset : {"unset", ""}) {
        SCOPED_TRACE(unset);
        // The loop text is both the trace label and the choice: a word removes HOME, no text sets
        // it to an empty value. The pointer gives both branches one type and keeps the setting in
        // force to the end of the round.
        const auto noHome = std::string(unset).empty() ? std::make_unique<ScopedEnv>("HOME", "")
                                                       : std::make_unique<ScopedEnv>("HOME");
        EXPECT_EQ(UserHomeFolder().toStdString(), home.string());
        EXPECT_EQ(DataPlace::UserDataFolder(), home / ".local" / "share");
        EXPECT_EQ(UserConfigFolder().toStdString(), (home / ".config").string());
    }
    // HOME, where it is set, still decides.
    TempDir dir;
    ScopedEnv set("HOME", QPath(dir / "elsewhere").toUtf8());
    EXPECT_EQ(DataPlace::UserDataFolder(), dir / "elsewhere" / ".local" / "share");
}

TEST(InstallLayout, AnInstalledProgramStartsByItsPublicLink) {
    TempDir dir;
    const fs::path program = InstalledProgram(dir / "prefix");
    const fs::path link =
        (program.parent_path() / InstallLayout::BinFromProgram() / "postwarden").lexically_normal();
    EXPECT_EQ(InstallLayout::Launcher(program), link);
    const fs::path copy = dir / "copy" / "postwarden";
    WriteFileBytes(copy, "program");
    // A copy without the install layout around it has no public link, so it is its own launcher.
    EXPECT_EQ(InstallLayout::Launcher(copy), copy);
    EXPECT_FALSE(InstallLayout::IsInstalled({}));
}
