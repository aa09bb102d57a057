#pragma once

#include <QString>

// The user's home folder: $HOME when it is set, else
// the account's home folder from the user database, as other programs take
// it. Only when both fail is it the root folder, where nothing can be kept
// and the start says so.
QString UserHomeFolder();
