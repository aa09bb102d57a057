#pragma once

#include <QString>
#include <QStringList>

class Monitor;
class QWidget;
namespace TopicExchange {
struct Import;
}

// The main menu's "Export topics..." and "Import topics...", and the same
// two asked for from the command line: writing the topics to a topics file
// (see TopicExchange) and adding those of one after the user saw them. Every
// box shows plain text: names and addresses come from files.
namespace TopicExchangeCommands {

// Asks for a file (ExportFileDialog) and writes the topics to it; a failure
// is told in a box (ExportErrorBox).
void AskAndExport(QWidget* parent, const Monitor& engine);
// Asks for a file (ImportFileDialog), then goes on as ImportFile.
void AskAndImport(QWidget* parent, Monitor& engine);

// Writes the topics to `file`; empty, or why not (naming the file).
QString ExportTo(const Monitor& engine, const QString& file);
// Reads `file` and shows what it would add in a box (ImportConfirmBox);
// on OK the topics are added in one go. A file that cannot be taken is told
// in a box (ImportErrorBox) and adds nothing. Gives the number added.
int ImportFile(QWidget* parent, Monitor& engine, const QString& file);

// Links dropped on the main window, more than one: shown in the same box as
// an import (the addresses already watched left out) and added in one go on
// OK, instead of a topic dialog for each. Gives the number added.
int ImportLinks(QWidget* parent, Monitor& engine, const QStringList& links);

// What the confirmation says of `import` from `file`: the number of topics,
// the first few of them, and the addresses left out.
QString ConfirmationText(const TopicExchange::Import& import, const QString& file);

} // namespace TopicExchangeCommands
