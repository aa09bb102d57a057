#include "app/ExecuteApplication.h"

#include "app/AppForms.h"
#include "app/CommandLineOptions.h"
#include "app/DisplayGuard.h"
#include "app/HandOffReceiver.h"
#include "app/PlatformChoice.h"
#include "app/RefusedStart.h"
#include "app/ShutdownTriggers.h"
#include "engine/Monitor.h"
#include "engine/MonitorRun.h"
#include "platform/DataPlace.h"
#include "platform/HttpClient.h"
#include "platform/InstanceChannel.h"
#include "platform/InstanceLock.h"
#include "platform/KeyValueStore.h"
#include "topics/TopicExchange.h"
#include "topics/TopicFile.h"
#include "ui/Pictures.h"
#include "ui/TMainFrm.h"
#include "ui/TrayNotifier.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QThreadPool>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

// How long a second start waits for a running instance that holds the lock
// but does not listen yet (it may still be starting).
constexpr auto HandOffPatience = 10s;

// The wait before the tick's changes are written is a minute; tests may
// shorten it (never lengthen it) through this variable, in seconds.
constexpr const char* TickSaveWaitVariable = "POSTWARDEN_TICK_SAVE_SECONDS";

std::chrono::milliseconds TickSaveWait() {
    constexpr std::chrono::milliseconds Minute = 1min;
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue(TickSaveWaitVariable, &ok);
    if (!ok || seconds <= 0 || std::chrono::seconds(seconds) > Minute) {
        return Minute;
    }
    return std::chrono::seconds(seconds);
}

// The lock beside the file the data really lives in, so that two links to
// one file, or two runtime folders, still make one holder.
std::unique_ptr<InstanceLock> DataFileLockFor(const std::filesystem::path& dataFile) {
    std::filesystem::path file = dataFile;
    try {
        file = FollowLinks(dataFile);
    } catch (const std::exception&) {
        // A broken link: the lock then sits beside the link itself.
    }
    return std::make_unique<InstanceLock>(QString::fromStdString(file.parent_path().string()),
                                          QString::fromStdString(file.filename().string()) +
                                              QStringLiteral(".lock"));
}

// The run's windows while the message loop runs, for the last-chance save.
AppForms* runningForms = nullptr;
QtMessageHandler previousHandler = nullptr;

// Qt ends the process with exit(1) right after this warning when the X
// server goes away, as it does at some logouts before any signal arrives;
// the event loop never returns then. The warning comes on the UI thread with
// every object alive: save there, then end at once rather than let static
// destructors run under the fetch threads.
void WatchForDisplayLoss(QtMsgType type, const QMessageLogContext& context,
                         const QString& message) {
    if (previousHandler != nullptr) {
        previousHandler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
    if (type == QtWarningMsg && message.startsWith(QLatin1String("The X11 connection broke")) &&
        runningForms != nullptr && QCoreApplication::instance() != nullptr &&
        QThread::currentThread() == QCoreApplication::instance()->thread()) {
        AppForms* forms = runningForms;
        runningForms = nullptr;
        forms->SaveNow();
        std::fflush(nullptr);
        std::_Exit(1);
    }
}

QString DataFileHeldText(const std::filesystem::path& dataFile) {
    return QStringLiteral("Another Postwarden is already running on the topic file %1 and "
                          "cannot be reached from here (it runs with another runtime folder), "
                          "so this one does not start.")
        .arg(QString::fromStdString(dataFile.string()));
}

const QString NoAnswerText = QStringLiteral(
    "A running Postwarden was found but did not answer, so this start does nothing.");

// How long a second start with "--export" waits for the running instance to
// have written the file.
constexpr auto ExportAnswerWait = 60s;

// "--export" or "--import" given to a second start: the running instance
// does it. Prints a line and gives 1 when it could not.
int HandTopicsFileOver(const CommandLineOptions::TopicsFile& request,
                       const QString& runtimeFolder) {
    KeyValueStore store;
    store.Write(QString::fromLatin1(request.Export ? HandOffReceiver::ExportFileName
                                                   : HandOffReceiver::ImportFileName),
                request.File);
    const InstanceChannel channel(runtimeFolder);
    if (request.Export) {
        const QString error = channel.SendExport(HandOffPatience, ExportAnswerWait);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "postwarden: the topics could not be exported: %s\n",
                         qPrintable(error));
            return 1;
        }
        return 0;
    }
    if (!channel.SendImport(HandOffPatience)) {
        std::fprintf(stderr, "postwarden: %s\n", qPrintable(NoAnswerText));
        return 1;
    }
    return 0;
}

// "--export" with no instance running: the topics come from the data file.
int ExportFromDataFile(const QString& file) {
    MonitorOptions options;
    options.DataFile =
        DataPlace::For(QCoreApplication::applicationFilePath().toStdString(), TopicFileName, false);
    Monitor engine(options);
    const DataFileLoad& load = engine.LoadTopics();
    if (load.Damaged || load.Unreadable) {
        std::fprintf(stderr, "postwarden: the topics could not be exported: %s\n",
                     load.Error.c_str());
        return 1;
    }
    try {
        TopicExchange::Write(engine.Topics(), QFile::encodeName(file).toStdString());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "postwarden: the topics could not be exported: %s\n", e.what());
        return 1;
    }
    return 0;
}

QStringList ArgumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    return arguments;
}

int RunFirstInstance(int& argc, char** argv, const QStringList& arguments,
                     const QString& runtimeFolder, const QString& importFile) {
    std::optional<DisplayGuard> noDisplay(std::in_place);
    QApplication app(argc, argv);
    noDisplay.reset();
    app.setQuitOnLastWindowClosed(false); // dialogs and a hidden main window end nothing
    // Qt fills antialiased shapes of more than a few rows on its shared
    // thread pool, one thread per core. The program's pictures are 16 to 48
    // pixels: a thread each would gain nothing, and every thread leaves its
    // stack and a heap arena behind after it ends. One thread does them all.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    QGuiApplication::setDesktopFileName(QStringLiteral("postwarden"));
    QApplication::setWindowIcon(Pictures::ApplicationIcon());

    AppForms::Places places;
    places.DataFile =
        DataPlace::For(QCoreApplication::applicationFilePath().toStdString(), TopicFileName);
    places.CommandLineUrl = CommandLineUrl(arguments);
    places.TickSaveWait = TickSaveWait();

    // One instance per data file, also when another instance runs with a
    // runtime folder of its own: the later one would write over the
    // other's topics at every save.
    const std::unique_ptr<InstanceLock> dataLock = DataFileLockFor(places.DataFile);
    if (!dataLock->TryLock()) {
        if (dataLock->HeldByOther()) {
            if (InstanceChannel(runtimeFolder).SomeoneListens()) {
                // It is the instance of this runtime folder after all (its
                // lock there was lost): hand over to it.
                return HandOffToRunningInstance(arguments, runtimeFolder) ? 0 : 1;
            }
            return TellRefusedStart(argc, argv, DataFileHeldText(places.DataFile),
                                    places.CommandLineUrl);
        }
        // No lock file can be made there, so no save can replace the data
        // file either: nothing to guard.
    }

    InstanceChannel channel(runtimeFolder);
    if (!channel.Listen() && channel.SomeoneListens()) {
        // Another instance runs after all (its lock was lost): hand over to it.
        return HandOffToRunningInstance(arguments, runtimeFolder) ? 0 : 1;
    }

    HttpClient::GlobalInit(); // before any worker thread exists

    AppForms forms(places);
    QObject::connect(&forms, &AppForms::Closed, &app, &QCoreApplication::quit);

    HandOffReceiver receiver(
        forms.Store, {[&forms](const QString& url) { forms.MainFrm->AddTopicForUrl(url); },
                      [&forms] { return forms.Run->StartupDone(); },
                      [&forms] { forms.Tray->BringMainWindowToFront(); },
                      [&forms](const QString& file) { forms.MainFrm->ImportTopicsFrom(file); }});
    QObject::connect(&channel, &InstanceChannel::AddUrlRequested, &receiver,
                     &HandOffReceiver::AddUrlMessage);
    QObject::connect(&channel, &InstanceChannel::ShowWindowRequested, &receiver,
                     &HandOffReceiver::ShowWindowMessage);
    QObject::connect(&channel, &InstanceChannel::ImportRequested, &receiver,
                     &HandOffReceiver::ImportMessage);
    channel.SetExporter([&forms] {
        const std::optional<QString> file =
            forms.Store.Read(QString::fromLatin1(HandOffReceiver::ExportFileName));
        if (!file || file->isEmpty())
            return QStringLiteral("no file was named");
        return forms.MainFrm->ExportTopicsTo(*file);
    });
    QObject::connect(forms.MainFrm, &TMainFrm::LinksDropped, &receiver, &HandOffReceiver::Offer);
    QObject::connect(&forms, &AppForms::Closed, &receiver, &HandOffReceiver::Stop);

    ShutdownTriggers shutdown({[&forms] { forms.Exit(); }, [&forms] { forms.SaveNow(); }});

    runningForms = &forms;
    previousHandler = qInstallMessageHandler(WatchForDisplayLoss);

    forms.Show();
    if (!importFile.isEmpty()) {
        receiver.OfferImport(importFile); // once start-up is done
    }
    // A quit asked for while a start-up step waited for the user (a message,
    // the topic dialog of a start with a URL) has closed and saved already;
    // the loop would wait for an end that came before it started.
    if (!forms.IsClosed()) {
        app.exec();
    }
    // The loop may also end without the main window's close, as when the
    // session manager tells the program to die: close it now, which saves.
    receiver.Stop();
    if (!forms.IsClosed()) {
        ShutdownTriggers::CloseOpenDialogs();
        forms.Exit();
    }
    runningForms = nullptr;
    qInstallMessageHandler(previousHandler);
    return 0;
}

} // namespace

QString CommandLineUrl(const QStringList& arguments) {
    if (arguments.size() == 1 && !arguments.front().isEmpty()) {
        return arguments.front();
    }
    return {};
}

bool HandOffToRunningInstance(const QStringList& arguments, const QString& runtimeFolder,
                              const QString& storeLocation) {
    const QString url = CommandLineUrl(arguments);
    if (url.isEmpty()) {
        // Nothing to hand over: the user wants the program, so the running
        // instance shows its window. Without a tray (or with the window
        // hidden) this is how the launcher's menu entry brings it back.
        return InstanceChannel(runtimeFolder).SendShowWindow(HandOffPatience);
    }
    KeyValueStore store(storeLocation);
    // Sent whether or not the value could be written: the running instance
    // then offers what the store holds.
    store.WriteHandOffUrl(url);
    return InstanceChannel(runtimeFolder).SendAddUrl(HandOffPatience);
}

int ExecuteApplication(int& argc, char** argv) {
    const QStringList arguments = ArgumentsOf(argc, argv);
    if (const std::optional<int> answered = CommandLineOptions::Answer(arguments, stdout)) {
        return *answered;
    }
    QString usage;
    const std::optional<CommandLineOptions::TopicsFile> topicsFile =
        CommandLineOptions::TopicsFileRequest(arguments, usage);
    if (!usage.isEmpty()) {
        std::fprintf(stderr, "postwarden: %s\n", qPrintable(usage));
        return 2;
    }
    const QString runtimeFolder = InstanceLock::DefaultFolder();
    if (runtimeFolder.isEmpty()) {
        std::fprintf(stderr, "postwarden: no private runtime folder can be had\n");
        return 1;
    }
    InstanceLock lock(runtimeFolder);
    if (!lock.TryLock()) {
        // A second start: no window, no display needed, unless the running
        // instance cannot be reached.
        bool handedOver = false;
        {
            QCoreApplication core(argc, argv);
            if (topicsFile) {
                return HandTopicsFileOver(*topicsFile, runtimeFolder);
            }
            handedOver = HandOffToRunningInstance(arguments, runtimeFolder);
        }
        return handedOver ? 0
                          : TellRefusedStart(argc, argv, NoAnswerText, CommandLineUrl(arguments));
    }
    if (topicsFile && topicsFile->Export) {
        // Nothing runs: no window is needed to write the file.
        QCoreApplication core(argc, argv);
        return ExportFromDataFile(topicsFile->File);
    }
    PreferXcbOnWayland();
    try {
        return RunFirstInstance(argc, argv, topicsFile ? QStringList() : arguments, runtimeFolder,
                                topicsFile ? topicsFile->File : QString());
    } catch (const std::exception& e) {
        // An error while the forms are created ends the program.
        std::fprintf(stderr, "postwarden: %s\n", e.what());
        return 1;
    }
}
