#pragma once

#include <QString>

// A start that cannot reach the running instance ends with exit code 1 and
// says why: always as a line on standard error (naming the address it was
// given, if any), and, when a display can be had, in a RefusedStartBox that
// the process waits on. Makes the application object when there is none
// yet; `argc` and `argv` are the process's own.
int TellRefusedStart(int& argc, char** argv, const QString& reason, const QString& url);
