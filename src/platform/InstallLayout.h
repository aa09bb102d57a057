#pragma once

#include <filesystem>

// Where the parts of an installed program are. "cmake --install" and the
// Debian package put the executable and its sound module into a private
// folder, <prefix>/<libdir>/postwarden, link <prefix>/<bindir>/postwarden to
// that executable and put the help document into
// <prefix>/<datadir>/doc/postwarden. The steps between these folders are
// fixed when the program is built, so any prefix (and DESTDIR) works.
class InstallLayout {
public:
    // From the executable's folder to the folder of the public link, and
    // to the folder of the help document ("../../bin", "../../share/doc/postwarden").
    static std::filesystem::path BinFromProgram();
    static std::filesystem::path DocFromProgram();

    // True when `program` (the real executable, links followed) sits where
    // an install puts it: <its folder>/<BinFromProgram>/postwarden exists
    // and leads to this very file. A build folder or a copy has no such link.
    static bool IsInstalled(const std::filesystem::path& program);

    // The path to start `program` by: the public link when installed (so an
    // entry made with it survives a change of the private folder), else the
    // file itself.
    static std::filesystem::path Launcher(const std::filesystem::path& program);

    // The running executable, links followed; empty when it cannot be had.
    static std::filesystem::path RunningProgram();
};
