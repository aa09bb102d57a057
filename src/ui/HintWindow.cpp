/*
 * Measures, places and paints a hint. SetText sizes the window through SizeFor, and ShowAt then
 * positions that size on the screen, so the text has to be set first. Measuring and painting share
 * LayOut with the same line width, which keeps the painted line breaks equal to the measured ones.
 */
#include "ui/HintWindow.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPolygon>
#include <QScreen>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace {

constexpr int Border = 1;
constexpr int ArrowBoxWidth = 13; // the yellow box along the left edge
constexpr int Padding = 3;        // around the text
constexpr int TextLeft = Border + ArrowBoxWidth + Padding;
// What is left of the full width for text: 200 - 17 - 3 - 1 = 179 pixels.
constexpr int TextRoom = HintWindow::MaxWidth - TextLeft - Padding - Border;

} // namespace

QFont HintWindow::TextFont() {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

int HintWindow::TextWidth() {
    return TextRoom;
}

const QColor HintWindow::ArrowBoxColour(255, 210, 83);

HintWindow::HintWindow() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("FlatHint1"));
    // Never takes the focus or the pointer from the window under it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // This attribute works among Qt's own widgets; the window flag below asks the same of the
    // window system.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setWindowFlag(Qt::WindowTransparentForInput);
    setFont(TextFont());
}

// Without a painter this only measures; with one it also draws, each paragraph at the same
// `origin`.
int HintWindow::LayOut(const QString& hint, int width, int* used, QPainter* painter,
                       const QPoint& origin) const {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QFontMetrics metrics(font());
    int height = 0;
    int widest = 0;
    const QStringList paragraphs = hint.split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        QTextLayout layout(paragraph, font());
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // `height` runs on across paragraphs, so each layout already holds its lines below
            // those of the one before.
            line.setPosition(QPointF(0, height));
            height += metrics.lineSpacing();
            widest = std::max(widest, int(std::ceil(line.naturalTextWidth())));
        }
        layout.endLayout();
        if (painter)
            layout.draw(painter, origin);
    }
    if (used)
        *used = std::min(widest, width);
    return height;
}

QSize HintWindow::SizeFor(const QString& hint) const {
    int used = 0;
    const int height = LayOut(hint, TextRoom, &used);
    // Text 60 wide and 26 high gives a window of 81 by 34. The height never falls below what the
    // arrow box's width would need.
    return {TextLeft + used + Padding + Border,
            std::max(height, ArrowBoxWidth) + 2 * Padding + 2 * Border};
}

void HintWindow::SetText(const QString& hint) {
    text = hint;
    resize(SizeFor(hint));
    update();
}

// Where no screen holds the point, the window goes to `at` unadjusted.
void HintWindow::ShowAt(const QPoint& at) {
    QRect frame(at, size());
    if (const QScreen* screen = QGuiApplication::screenAt(at)) {
        const QRect area = screen->availableGeometry();
        if (frame.right() > area.right())
            frame.moveRight(area.right());
        if (frame.bottom() > area.bottom())
            frame.moveBottom(at.y() - 24); // above the pointer instead
        // The left and top edges are settled last, so a hint too large for the area loses its
        // right or bottom part, not its beginning.
        frame.moveLeft(std::max(frame.left(), area.left()));
        frame.moveTop(std::max(frame.top(), area.top()));
    }
    // Moved before it is shown, so that it does not flash up at its previous place.
    move(frame.topLeft());
    show();
    raise();
}

void HintWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect all = rect();
    painter.fillRect(all, Qt::white);
    // The arrow box, and in it a small black arrow pointing at the text.
    const QRect box(Border, Border, ArrowBoxWidth, all.height() - 2 * Border);
    painter.fillRect(box, ArrowBoxColour);
    const int top = box.top() + Padding + 2;
    const int left = box.left() + 4;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // With the box at (1, 1) the corners are (5, 6), (9, 10) and (5, 14): a triangle pointing
    // right.
    painter.drawPolygon(
        QPolygon({QPoint(left, top), QPoint(left + 4, top + 4), QPoint(left, top + 8)}));
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel beyond the rectangle's size, so it is shrunk to keep
    // the right and bottom border inside the window.
    painter.drawRect(all.adjusted(0, 0, -1, -1));
    LayOut(text, TextRoom, nullptr, &painter, QPoint(TextLeft, Border + Padding));
}
