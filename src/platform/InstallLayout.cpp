/*
 * Tells an installed program from a loose one by walking a build-time relative path from the
 * executable's folder to a public link. Launcher relies on IsInstalled, and both build the link's
 * path through PublicLink.
 */
#include "platform/InstallLayout.h"

#include <system_error>

#ifndef POSTWARDEN_BIN_FROM_PROGRAM
#define POSTWARDEN_BIN_FROM_PROGRAM "../../bin"
#endif
#ifndef POSTWARDEN_DOC_FROM_PROGRAM
#define POSTWARDEN_DOC_FROM_PROGRAM "../../share/doc/postwarden"
#endif

namespace {

std::filesystem::path PublicLink(const std::filesystem::path& program) {
    return program.parent_path() / InstallLayout::BinFromProgram() / "postwarden";
}

} // namespace

std::filesystem::path InstallLayout::BinFromProgram() {
    return POSTWARDEN_BIN_FROM_PROGRAM;
}

std::filesystem::path InstallLayout::DocFromProgram() {
    return POSTWARDEN_DOC_FROM_PROGRAM;
}

bool InstallLayout::IsInstalled(const std::filesystem::path& program) {
    // RunningProgram gives an empty path on failure, so that result counts as not installed.
    if (program.empty()) {
        return false;
    }
    std::error_code ec;
    const std::filesystem::path link = PublicLink(program);
    // The link itself may be the program (a prefix whose bin folder is the
    // private folder): that is no install layout either.
    if (!std::filesystem::is_symlink(link, ec)) {
        return false;
    }
    // Compares the files themselves, following the link, not the path texts; an error gives false.
    return std::filesystem::equivalent(link, program, ec);
}

std::filesystem::path InstallLayout::Launcher(const std::filesystem::path& program) {
    if (!IsInstalled(program)) {
        return program;
    }
    // Folds the ".." steps as text, leaving the link unresolved:
    // /usr/lib/postwarden/../../bin/postwarden becomes /usr/bin/postwarden.
    return PublicLink(program).lexically_normal();
}

std::filesystem::path InstallLayout::RunningProgram() {
    std::error_code ec;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : program;
}
