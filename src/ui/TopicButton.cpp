#include "ui/TopicButton.h"

#include <QEnterEvent>
#include <QPainter>

TopicButton::TopicButton(int tag, QWidget* parent) : QPushButton(parent), Tag(tag) {
    setObjectName(QStringLiteral("Newbtn") + QString::number(tag));
    setFocusPolicy(Qt::NoFocus);
    setAutoDefault(false);
}

void TopicButton::SetFontColour(const QColor& colour) {
    QPalette pal = palette();
    pal.setColor(QPalette::ButtonText, colour);
    setPalette(pal);
    update();
}

QColor TopicButton::FontColour() const {
    return palette().color(QPalette::ButtonText);
}

void TopicButton::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    update();
    Q_EMIT Entered();
}

void TopicButton::paintEvent(QPaintEvent*) {
    // Drawn here rather than by a style sheet: a long list builds thousands
    // of these, and polishing each against a sheet was most of the cost.
    // The look is the flat one of the other buttons: flat until the pointer
    // is over it (raised) or it is pressed (sunken).
    QPainter painter(this);
    const QRect frame = rect();
    const bool down = isDown();
    const bool hot = !down && underMouse();
    QColor ground = palette().color(QPalette::Button);
    if (down)
        ground = QColor(217, 214, 197);
    else if (hot)
        ground = QColor(235, 234, 225);
    painter.fillRect(frame, ground);
    if (down || hot) {
        const QColor light = down ? QColor(Qt::black) : QColor(Qt::white);
        const QColor dark = down ? QColor(Qt::white) : QColor(Qt::black);
        painter.setPen(light);
        painter.drawLine(frame.topLeft(), frame.topRight());
        painter.drawLine(frame.topLeft(), frame.bottomLeft());
        painter.setPen(dark);
        painter.drawLine(frame.bottomLeft(), frame.bottomRight());
        painter.drawLine(frame.topRight(), frame.bottomRight());
    }
    // One pixel of border and two of padding, the glyph, then the caption.
    int x = frame.left() + 3;
    const QSize glyph = iconSize();
    if (!icon().isNull()) {
        const int top = frame.top() + (frame.height() - glyph.height()) / 2;
        icon().paint(&painter, QRect(QPoint(x, top), glyph));
        x += glyph.width() + 4;
    }
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(QRect(x, frame.top(), frame.right() - 2 - x, frame.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

void TopicButton::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    update();
}
