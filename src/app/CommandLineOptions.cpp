/*
 * Sorts the command line into an answer printed at once, a request to move topics through a file,
 * or nothing, which leaves the arguments to the caller. Answer takes only a lone argument, while
 * TopicsFileRequest goes by the first one and then insists on exactly two. An empty result from
 * TopicsFileRequest can mean either "not such an option" or "wrongly used", so the caller has to
 * look at the error text as well. No state is kept between calls.
 */
#include "app/CommandLineOptions.h"

#include "platform/DataPlace.h"
#include "platform/InstallLayout.h"
#include "topics/TopicFile.h"

#include <QFileInfo>

#ifndef POSTWARDEN_VERSION
// Used when the build defines no version. A definition must be a string literal, because
// VersionText wraps it in QStringLiteral.
#define POSTWARDEN_VERSION "unknown"
#endif

// An option beside another argument is not answered: "--help x" gives nothing here.
std::optional<int> CommandLineOptions::Answer(const QStringList& arguments, std::FILE* out) {
    if (arguments.size() != 1) {
        return std::nullopt;
    }
    const QString& option = arguments.front();
    QString text;
    if (option == QLatin1String("--help") || option == QLatin1String("-h")) {
        // Where this very program keeps its topics; nothing is made for it.
        text = HelpText(DataPlace::For(InstallLayout::RunningProgram(), TopicFileName, false));
    } else if (option == QLatin1String("--version")) {
        text = VersionText();
    } else {
        return std::nullopt;
    }
    // Encoded for the user's locale, as a terminal expects.
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out);
    // Output is buffered, so a failed write may show only at the flush; "--version" sent to a full
    // disk then gives exit code 1.
    return std::fflush(out) == 0 && !std::ferror(out) ? 0 : 1;
}

std::optional<CommandLineOptions::TopicsFile>
CommandLineOptions::TopicsFileRequest(const QStringList& arguments, QString& error) {
    // Cleared first, so that a non-empty error always comes from this call.
    error.clear();
    if (arguments.isEmpty()) {
        return std::nullopt;
    }
    const QString& option = arguments.front();
    const bool exportTo = option == QLatin1String("--export");
    if (!exportTo && option != QLatin1String("--import")) {
        return std::nullopt;
    }
    // "--export" alone, "--import a b" and an empty file name all end here with an error.
    if (arguments.size() != 2 || arguments[1].isEmpty()) {
        error = option + QStringLiteral(" takes one file name (see --help)");
        return std::nullopt;
    }
    // The path is worked out without touching the file, which for an export need not exist yet.
    return TopicsFile{exportTo, QFileInfo(arguments[1]).absoluteFilePath()};
}

QString CommandLineOptions::HelpText(const std::filesystem::path& dataFile) {
    return QStringLiteral(
               "Usage: postwarden [URL]\n"
               "       postwarden --export FILE | --import FILE\n"
               "Watches web pages, such as forum threads, for change, from the notification "
               "area.\n"
               "\n"
               "With a URL, offers it as a new topic: to the Postwarden already running, or to\n"
               "this one once it has started. Without one, starts Postwarden or shows the\n"
               "window of the one already running.\n"
               "\n"
               "      --export FILE  write the topics to FILE, a topics file (through the\n"
               "                     Postwarden already running, if one is), and exit\n"
               "      --import FILE  show what the topics file, or plain list of addresses,\n"
               "                     FILE would add, and add it on OK: in the Postwarden\n"
               "                     already running, or in this one once it has started\n"
               "  -h, --help         show this help and exit\n"
               "      --version      show the version and exit\n"
               "\n"
               "Topics are kept in:\n"
               "  %1\n"
               "(the manual page, postwarden(1), and the help say where and why)\n")
        .arg(QString::fromStdString(dataFile.string()));
}

QString CommandLineOptions::VersionText() {
    return QStringLiteral("postwarden %1\n").arg(QStringLiteral(POSTWARDEN_VERSION));
}
