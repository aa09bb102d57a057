#pragma once

#include <filesystem>
#include <string>

// Where the program keeps its data file, by one rule:
// 1. A data file already beside the executable is used, wherever that is
//    (a build folder, an unpacked copy, an install made before this rule).
// 2. Otherwise a copy that is not installed (see InstallLayout) and whose
//    folder it can write keeps the file beside the executable.
// 3. Otherwise (an installed program, or a copy in a folder it cannot
//    write) the file lives in $XDG_DATA_HOME/postwarden, by default
//    ~/.local/share/postwarden; missing folders on the way are made with
//    mode 0700.
// The data file's lock, its temporary file and a copy of a damaged one
// always sit beside it.
class DataPlace {
public:
    // The data file named `fileName` for the executable `program` (links
    // followed). With `make`, rule 3 makes the folder when it is missing; a
    // folder that cannot be made is no error here: the start reports the
    // folder as not writable.
    static std::filesystem::path For(const std::filesystem::path& program,
                                     const std::string& fileName, bool make = true);

    // $XDG_DATA_HOME, or ~/.local/share when the variable is unset, empty or
    // not an absolute path.
    static std::filesystem::path UserDataFolder();
    // The folder rule 3 uses.
    static std::filesystem::path UserFolder() { return UserDataFolder() / "postwarden"; }

    // True when files can be made in `folder`.
    static bool CanWrite(const std::filesystem::path& folder);
};
