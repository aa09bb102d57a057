#include "ui/TopicButton.h"

#include "ui/FormStyle.h"

#include <QCursor>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

TopicButton::TopicButton(int tag, QWidget* parent) : QPushButton(parent), Tag(tag) {
    setObjectName(QStringLiteral("Newbtn") + QString::number(tag));
    // Only the list's current button takes focus, from the list; a click
    // leaves the focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setAutoDefault(false);
}

void TopicButton::SetFontColour(const QColor& colour) {
    captionColour = colour;
    update();
}

QColor TopicButton::FontColour() const {
    return captionColour.isValid() ? captionColour : palette().color(QPalette::ButtonText);
}

bool TopicButton::Hot() const {
    return !isDown() && underMouse() && !hoverDropped;
}

QColor TopicButton::Face() const {
    if (isDown())
        return FormStyle::PressedFace;
    if (Hot())
        return FormStyle::HoverFace;
    return palette().color(QPalette::Button);
}

QColor TopicButton::CaptionColourOnFace() const {
    // The fetching red is the caption's meaning and stays; the palette's
    // text colour gives way to a readable one on the fixed light faces.
    if (captionColour.isValid())
        return captionColour;
    return FormStyle::ReadableText(palette().color(QPalette::ButtonText), Face());
}

QRect TopicButton::CaptionRect() const {
    // One pixel of border and two of padding, the glyph, then the caption.
    int x = 3;
    if (!icon().isNull())
        x += iconSize().width() + 4;
    return QRect(x, 0, width() - 2 - x, height());
}

QString TopicButton::ShownCaption() const {
    const QString caption = text();
    const int room = CaptionRect().width();
    const QFontMetrics metrics = fontMetrics();
    // The fill of blanks may run past the edge; only a cut name gets the
    // ellipsis.
    const QString name = caption.trimmed();
    if (metrics.horizontalAdvance(name) <= room)
        return caption;
    return metrics.elidedText(name, Qt::ElideRight, room);
}

bool TopicButton::CaptionCut() const {
    // Counted with the glyph's room, which a new button gets right after.
    const int room = width() - 2 - (3 + iconSize().width() + 4);
    return fontMetrics().horizontalAdvance(text().trimmed()) > room;
}

void TopicButton::DropHover() {
    // The menu took the pointer's leaving; where the pointer is now decides.
    hoverDropped = !rect().contains(mapFromGlobal(QCursor::pos()));
    update();
}

void TopicButton::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    hoverDropped = false;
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
    const bool hot = Hot();
    const QColor ground = Face();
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
    if (!icon().isNull()) {
        const QSize glyph = iconSize();
        const int top = frame.top() + (frame.height() - glyph.height()) / 2;
        icon().paint(&painter, QRect(QPoint(frame.left() + 3, top), glyph));
    }
    painter.setPen(CaptionColourOnFace());
    painter.drawText(CaptionRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     ShownCaption());
    if (hasFocus()) {
        // The style's own focus frame, inside the one-pixel border.
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = frame.adjusted(1, 1, -1, -1);
        option.backgroundColor = ground;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

bool TopicButton::IsListKey(const QKeyEvent& event) {
    switch (event.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Menu:
    case Qt::Key_Delete:
        return true;
    case Qt::Key_F10:
        return event.modifiers() & Qt::ShiftModifier;
    default:
        return false;
    }
}

void TopicButton::keyPressEvent(QKeyEvent* event) {
    // Up to the list, which knows the other buttons.
    if (IsListKey(*event)) {
        event->ignore();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void TopicButton::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    update();
}
