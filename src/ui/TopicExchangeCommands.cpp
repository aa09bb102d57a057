/*
 * Runs the export and import of topics from the user's side: file dialogs, confirmation and error
 * boxes. Export writes the engine's topics to the chosen file and speaks up on failure. A file and
 * dropped links are both parsed into an Import, and from there share ConfirmAndAdd, which drops
 * what is already watched, asks, and hands the rest to the engine. Nothing reaches the engine
 * before the user presses OK.
 */
#include "ui/TopicExchangeCommands.h"

#include "engine/Monitor.h"
#include "topics/TopicExchange.h"
#include "ui/WidgetText.h"

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

#include <exception>
#include <vector>

namespace TopicExchangeCommands {

namespace {

// The topics and the left-out addresses listed by name in the box; the
// rest are counted.
constexpr size_t ListedTopics = 5;
// Applies to each address list by itself, so the watched and the repeated ones can show five each.
constexpr size_t ListedAddresses = 5;
// One line of the box per topic: longer names and addresses are cut.
constexpr qsizetype LineChars = 90;

const QString FileFilter = QStringLiteral("Topics files (*.txt);;All files (*)");

// Returns the chosen path, or an empty string when the dialog is cancelled; callers take empty as
// "do nothing".
QString AskForFile(QWidget* parent, bool save) {
    // Qt's own dialog: the same on every desktop, and free of portals that a
    // desktop without them would wait for.
    QFileDialog dialog(parent,
                       save ? QStringLiteral("Export topics") : QStringLiteral("Import topics"));
    dialog.setObjectName(save ? QStringLiteral("ExportFileDialog")
                              : QStringLiteral("ImportFileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(FileFilter);
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // A name typed without a suffix gets this one: "mine" is saved as "mine.txt".
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        dialog.selectFile(QStringLiteral("postwarden-topics.txt"));
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

// The name becomes the box's object name, by which it can be found among the widgets. Blocks until
// the box is closed.
void Tell(QWidget* parent, const char* name, QMessageBox::Icon icon, const QString& title,
          const QString& text) {
    QMessageBox box(icon, title, BoundedText(text), QMessageBox::Ok, parent);
    box.setObjectName(QString::fromLatin1(name));
    box.setTextFormat(Qt::PlainText); // file names and lines quoted from files
    box.exec();
}

// Each entry starts with its own line break, so the result can follow a heading directly. Seven
// addresses with a limit of 5 give five lines and "and 2 more".
QString Listed(const std::vector<std::string>& urls, size_t limit) {
    QString text;
    for (size_t i = 0; i < urls.size() && i < limit; ++i)
        text += QStringLiteral("\n  ") + ShownText(urls[i], LineChars);
    if (urls.size() > limit)
        text += QStringLiteral("\n  and %1 more").arg(urls.size() - limit);
    return text;
}

} // namespace

// Shows no box itself: an empty result means success, anything else is the error text for the
// caller to show.
QString ExportTo(const Monitor& engine, const QString& file) {
    try {
        // The writer takes a plain byte path, so the name is put into the encoding Qt uses for
        // file names.
        TopicExchange::Write(engine.Topics(), QFile::encodeName(file).toStdString());
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    }
    return {};
}

void AskAndExport(QWidget* parent, const Monitor& engine) {
    const QString file = AskForFile(parent, true);
    if (file.isEmpty())
        return;
    const QString error = ExportTo(engine, file);
    if (!error.isEmpty())
        Tell(parent, "ExportErrorBox", QMessageBox::Critical, QStringLiteral("Export topics"),
             QStringLiteral("The topics could not be exported.\n\n") + error);
}

// The count from ImportFile is dropped here, since the user has already seen the outcome in a box.
void AskAndImport(QWidget* parent, Monitor& engine) {
    const QString file = AskForFile(parent, false);
    if (!file.isEmpty())
        ImportFile(parent, engine, file);
}

// Expects an Import that LeaveOutWatched has been through; otherwise the count would include
// topics already watched, and the list of those would be missing. Works without a parent or a box,
// from its arguments alone.
QString ConfirmationText(const TopicExchange::Import& import, const QString& file) {
    const size_t count = import.Topics.size();
    // The file name is filled in last: a "%1" inside it would be replaced by an arg call that came
    // after.
    QString text =
        count == 0
            ? QStringLiteral("%1 holds no topic that is not watched already.").arg(ShownText(file))
            : QStringLiteral("Add %1 %2 from %3?")
                  .arg(count)
                  .arg(count == 1 ? QStringLiteral("topic") : QStringLiteral("topics"))
                  .arg(ShownText(file));
    // The entries below begin with a line break of their own, so this one leaves an empty line
    // under the question.
    if (count > 0)
        text += QLatin1Char('\n');
    for (size_t i = 0; i < count && i < ListedTopics; ++i) {
        const TopicExchange::Entry& entry = import.Topics[i];
        text += QStringLiteral("\n  ") + ShownText(entry.Name, LineChars) +
                QStringLiteral("\n      ") + ShownText(entry.Url, LineChars);
    }
    // With seven topics, five are listed and this line says "and 2 more".
    if (count > ListedTopics)
        text += QStringLiteral("\n  and %1 more").arg(count - ListedTopics);
    if (!import.Watched.empty())
        text += QStringLiteral("\n\nAlready watched, so not added again (%1):")
                    .arg(import.Watched.size()) +
                Listed(import.Watched, ListedAddresses);
    if (!import.Duplicates.empty())
        text += QStringLiteral("\n\nIn the file more than once, added once (%1):")
                    .arg(import.Duplicates.size()) +
                Listed(import.Duplicates, ListedAddresses);
    return text;
}

namespace {

// Takes the Import by value because it is changed and then emptied. Returns how many topics went
// to the engine, 0 when there was nothing new or the user declined.
int ConfirmAndAdd(QWidget* parent, Monitor& engine, TopicExchange::Import import,
                  const QString& file) {
    // Has to come before the text and the empty check, which both go by what is left in Topics.
    TopicExchange::LeaveOutWatched(import, engine.Topics());
    const QString text = ConfirmationText(import, file);
    // With nothing to add there is no question to ask, so the box has just OK; it still tells
    // which addresses were left out.
    if (import.Topics.empty()) {
        Tell(parent, "ImportConfirmBox", QMessageBox::Information, QStringLiteral("Import topics"),
             text);
        return 0;
    }
    QMessageBox box(QMessageBox::Question, QStringLiteral("Import topics"), text,
                    QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setObjectName(QStringLiteral("ImportConfirmBox"));
    box.setTextFormat(Qt::PlainText); // names and addresses from the file
    // Enter pressed without reading adds nothing.
    box.setDefaultButton(QMessageBox::Cancel);
    // Closing the box or pressing Escape counts as Cancel too.
    if (box.exec() != QMessageBox::Ok)
        return 0;
    std::vector<NewTopic> added;
    added.reserve(import.Topics.size());
    // The strings are moved out of the entries, which is fine as the box's text was built earlier
    // and import isn't read again.
    for (TopicExchange::Entry& entry : import.Topics)
        added.push_back({std::move(entry.Name), std::move(entry.Description), std::move(entry.Url),
                         std::move(entry.Options)});
    // Taken before the move below, after which the vector's size can't be relied on.
    const int count = int(added.size());
    engine.AddTopics(std::move(added));
    return count;
}

} // namespace

// Returns the number of topics added; 0 covers an unreadable file, a refusal and a file without
// new topics alike, each of which the user has seen in a box.
int ImportFile(QWidget* parent, Monitor& engine, const QString& file) {
    TopicExchange::Import import = TopicExchange::Read(QFile::encodeName(file).toStdString());
    // An error turns down the whole file: no topic of it goes on to the confirmation.
    if (!import.Error.empty()) {
        Tell(parent, "ImportErrorBox", QMessageBox::Critical, QStringLiteral("Import topics"),
             QStringLiteral("Nothing was imported: the file cannot be taken.\n\n") +
                 QString::fromStdString(import.Error));
        return 0;
    }
    return ConfirmAndAdd(parent, engine, std::move(import), file);
}

// Returns the same count as ImportFile and differs in where the text comes from and in how an
// error is worded.
int ImportLinks(QWidget* parent, Monitor& engine, const QStringList& links) {
    // The links are whole web addresses already; one per line they are a
    // plain list.
    TopicExchange::Import import =
        TopicExchange::FromText(links.join(QLatin1Char('\n')).toStdString());
    if (!import.Error.empty()) {
        Tell(parent, "ImportErrorBox", QMessageBox::Critical, QStringLiteral("Import topics"),
             QStringLiteral("Nothing was added: the dropped links cannot be taken.\n\n") +
                 QString::fromStdString(import.Error));
        return 0;
    }
    // The phrase stands where a file name would, giving "Add 3 topics from the dropped links?".
    return ConfirmAndAdd(parent, engine, std::move(import), QStringLiteral("the dropped links"));
}

} // namespace TopicExchangeCommands
