// "--export FILE" and "--import FILE" on the command line: the file is made
// absolute before it goes anywhere, and a request without its file is told.
#include "app/CommandLineOptions.h"

#include <QDir>

#include <gtest/gtest.h>

// Walks a table of argument lists through TopicsFileRequest, checking the returned request and the
// error text together for every row.
TEST(CommandLineOptions, TopicsFileRequestsTakeOneFileMadeAbsolute) {
    struct Case {
        QStringList Arguments;
        bool Request;
        bool Export;
        QString File;
        QString Error;
    };
    const QString here = QDir::currentPath();
    // The rows cover three outcomes: a request without an error, an error without a request, and
    // neither, for a web address or no arguments. An empty name or a second one is refused like a
    // missing one. Run from /home/u/work, the second row expects /home/u/list.txt.
    const std::vector<Case> cases = {
        {{"--export", "topics.txt"}, true, true, here + "/topics.txt", {}},
        {{"--import", "../list.txt"}, true, false, QDir::cleanPath(here + "/../list.txt"), {}},
        {{"--import", "/home/u/My Topics.txt"}, true, false, "/home/u/My Topics.txt", {}},
        {{"--import"}, false, false, {}, "--import takes one file name (see --help)"},
        {{"--export", ""}, false, false, {}, "--export takes one file name (see --help)"},
        {{"--export", "a", "b"}, false, false, {}, "--export takes one file name (see --help)"},
        {{"https://forum.example.org/t/1"}, false, false, {}, {}},
        {{}, false, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments.join(QLatin1Char(' ')).toStdString());
        // Starts non-empty, so a row with an empty Error passes only if the call clears the
        // string.
        QString error = QStringLiteral("left from before");
        const auto request = CommandLineOptions::TopicsFileRequest(c.Arguments, error);
        EXPECT_EQ(request.has_value(), c.Request);
        EXPECT_EQ(error, c.Error);
        // A failed EXPECT_EQ does not end the test, so this guards the dereferences.
        if (request) {
            EXPECT_EQ(request->Export, c.Export);
            EXPECT_EQ(request->File, c.File);
        }
    }
    EXPECT_TRUE(CommandLineOptions::HelpText("/d/postwarden.dat")
                    .contains(QStringLiteral("--export FILE")));
}
