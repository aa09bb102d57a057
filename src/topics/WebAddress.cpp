/*
 * Judges an address by length and scheme first, then by its characters, and leaves the full parse
 * to Qt for last.
 */
#include "topics/WebAddress.h"

#include <QUrl>

namespace WebAddress {

bool IsWebAddress(const QString& text) {
    if (text.size() > MaxChars ||
        !(text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
          text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))) {
        return false;
    }
    for (const QChar c : text) {
        if (c.isSpace() || c.category() == QChar::Other_Control) {
            return false;
        }
    }
    // StrictMode refuses a malformed address that the tolerant mode would repair.
    return QUrl(text, QUrl::StrictMode).isValid();
}

} // namespace WebAddress
