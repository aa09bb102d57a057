#pragma once

#include <QString>
#include <QStringList>

// The whole program: the single-instance rule, then either the hand-off to
// the running instance or the run of this one until it is told to end.
// Returns the process's exit code.
int ExecuteApplication(int& argc, char** argv);

// The command-line URL: the one argument when there is exactly one and it is
// not empty; otherwise empty. `arguments` excludes the program's name.
QString CommandLineUrl(const QStringList& arguments);

// A second start's part: with a usable URL, leave it in the settings store
// as "IE_URL" and tell the running instance; otherwise ask the running
// instance to show its main window. False when the running instance did not
// answer. `runtimeFolder` holds the channel's socket.
bool HandOffToRunningInstance(const QStringList& arguments, const QString& runtimeFolder,
                              const QString& storeLocation = {});
