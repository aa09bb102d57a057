/*
 * Turns stored names into the bubble's lines and joins them into one escaped body of limited
 * length.
 */
#include "ui/BubbleText.h"

#include "ui/WidgetText.h"

QString BubbleText::Line(const std::string& stored) {
    QString line = ShownText(stored, NameLimit);
    // One character becomes one blank, so a line break inside a name cannot start another line of
    // the body.
    for (QChar& c : line)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return line.trimmed();
}

QString BubbleText::Body(const QStringList& lines, int shown) {
    // With five lines and `shown` 3, the body has three names and "and 2 more".
    QStringList body = lines.mid(0, shown);
    if (lines.size() > shown)
        body << QStringLiteral("and %1 more").arg(lines.size() - shown);
    // Names are plain text: what the body markup would read is escaped.
    return body.join(QLatin1Char('\n')).toHtmlEscaped();
}
