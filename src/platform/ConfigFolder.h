#pragma once

#include <QString>

// The user's configuration folder: $XDG_CONFIG_HOME, or ~/.config when the
// variable is unset, empty or not an absolute path. Read afresh on every call
// so that a changed environment is honoured.
QString UserConfigFolder();
