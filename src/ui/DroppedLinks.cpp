/*
 * Picks the web addresses out of dropped data, from its links or, failing those, from its lines of
 * text.
 */
#include "ui/DroppedLinks.h"

#include "topics/WebAddress.h"
#include "ui/TAddEditFrm.h"

#include <QMimeData>
#include <QStringView>
#include <QUrl>

namespace DroppedLinks {

bool IsWebAddress(const QString& text) {
    return WebAddress::IsWebAddress(text);
}

QStringList From(const QMimeData& data) {
    QStringList links;
    // Data with links is judged by them alone: if none is a web address, its text is not tried.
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
            // Trimming also removes the carriage return that Windows line ends leave.
            line = line.trimmed();
            // A line longer than any address is not looked at further.
            if (line.size() <= TAddEditFrm::MaxUrlLength && IsWebAddress(line.toString())) {
                links.append(line.toString());
            }
        }
    }
    // Keeps the first of equal addresses, so the order stays.
    links.removeDuplicates();
    return links;
}

} // namespace DroppedLinks
