#pragma once

#include <QStringList>

class QMimeData;

// The web addresses a drop onto the main window brings: the dragged links
// (a link or a tab from a browser), or else the lines of dragged text that
// are whole http or https addresses. Nothing else is taken: no file, no
// other scheme, no text around an address, and no address longer than the
// topic dialog takes. Each address comes once, in the order dragged.
namespace DroppedLinks {

QStringList From(const QMimeData& data);

// Whether `text` is one http or https address and nothing else.
bool IsWebAddress(const QString& text);

} // namespace DroppedLinks
