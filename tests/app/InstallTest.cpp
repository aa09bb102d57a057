// "cmake --install" gives a user a program they can start from the menu, a
// browser or a shell, with its data file and help beside the executable.
#include "ProgramUnderTest.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <signal.h>

namespace {

std::filesystem::path BuildFolder() {
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString())
        .parent_path();
}

} // namespace

TEST(Install, PutsProgramHelpLinkDesktopEntryAndIconInAUserPrefix) {
    if (!std::filesystem::exists(BuildFolder() / "CMakeCache.txt")) {
        GTEST_SKIP() << "not run from a build folder";
    }
    ProgramUnderTest program;
    // A prefix with a blank in it, as a home folder may have.
    const std::filesystem::path prefix = program.TempFolder() / "my home" / ".local";
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral("cmake"),
                  {QStringLiteral("--install"), QString::fromStdString(BuildFolder().string()),
                   QStringLiteral("--prefix"), QString::fromStdString(prefix.string())});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();

    const auto lib = prefix / "lib" / "postwarden";
    EXPECT_TRUE(std::filesystem::is_regular_file(lib / "postwarden"));
    EXPECT_TRUE(std::filesystem::is_regular_file(lib / "postwarden.pdf"));
    EXPECT_TRUE(std::filesystem::is_regular_file(lib / "postwarden-sound.so"));
    const auto link = prefix / "bin" / "postwarden";
    ASSERT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link),
              std::filesystem::path("../lib/postwarden/postwarden"));
    EXPECT_TRUE(std::filesystem::equivalent(link, lib / "postwarden"));
    for (const char* size : {"16x16", "32x32", "48x48", "64x64"}) {
        const std::string png = ReadFileBytes(prefix / "share" / "icons" / "hicolor" / size /
                                              "apps" / "postwarden.png");
        EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << size;
    }

    const std::string entry =
        ReadFileBytes(prefix / "share" / "applications" / "postwarden.desktop");
    EXPECT_NE(entry.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(entry.find("\nName=Postwarden\n"), std::string::npos);
    EXPECT_NE(entry.find("\nIcon=postwarden\n"), std::string::npos);
    EXPECT_NE(entry.find("\nExec=\"" + (lib / "postwarden").string() + "\" %u\n"),
              std::string::npos)
        << entry;

    // Started through the link, the program keeps its data beside the real
    // executable.
    program.UseExecutable(link);
    program.StartMain();
    ASSERT_FALSE(program.WaitForWindow(QStringLiteral("^MainFrm$")).isEmpty());
    ASSERT_TRUE(program.Signal(SIGTERM));
    EXPECT_TRUE(std::filesystem::exists(lib / "postwarden.dat"));
    EXPECT_FALSE(std::filesystem::exists(prefix / "bin" / "postwarden.dat"));
}
