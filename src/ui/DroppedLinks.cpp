#include "ui/DroppedLinks.h"

#include "ui/TAddEditFrm.h"

#include <QMimeData>
#include <QStringView>
#include <QUrl>

namespace DroppedLinks {

bool IsWebAddress(const QString& text) {
    if (text.size() > TAddEditFrm::MaxUrlLength ||
        !(text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
          text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))) {
        return false;
    }
    for (const QChar c : text) {
        if (c.isSpace() || c.category() == QChar::Other_Control) {
            return false;
        }
    }
    return QUrl(text, QUrl::StrictMode).isValid();
}

QStringList From(const QMimeData& data) {
    QStringList links;
    if (data.hasUrls()) {
        for (const QUrl& url : data.urls()) {
            const QString address = url.toString(QUrl::FullyEncoded);
            if (IsWebAddress(address)) {
                links.append(address);
            }
        }
    } else if (data.hasText()) {
        const QString text = data.text();
        for (QStringView line : QStringView(text).split(u'\n')) {
            line = line.trimmed();
            // A line longer than any address is not looked at further.
            if (line.size() <= TAddEditFrm::MaxUrlLength && IsWebAddress(line.toString())) {
                links.append(line.toString());
            }
        }
    }
    links.removeDuplicates();
    return links;
}

} // namespace DroppedLinks
