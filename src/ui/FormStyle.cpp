/*
 * Gives windows and buttons their common look and does the small calculations behind it. Window
 * flags and style sheets are set on the widget passed in; the colour and snapping functions only
 * compute a result and leave applying it to the caller. ReadableText rests on ContrastRatio, which
 * in turn rests on Luminance.
 */
#include "ui/FormStyle.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace FormStyle {

// Replaces the window's flags, keeping only its type unless it becomes a tool window. Qt hides a
// visible widget when its flags change, so it has to be shown again afterwards.
void MakeFramelessOnTop(QWidget* window, bool toolWindow) {
    Qt::WindowFlags flags = Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    flags |= toolWindow ? Qt::Tool : (window->windowFlags() & Qt::WindowType_Mask);
    // A plain widget would stay embedded in its parent, so it is made a window; a dialog keeps its
    // type.
    if (!toolWindow && (flags & Qt::WindowType_Mask) == Qt::Widget)
        flags |= Qt::Window;
    window->setWindowFlags(flags);
}

QFont FormFont(int pixelSize, bool bold) {
    QFont font(QStringLiteral("Trebuchet MS"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QString FlatButtonStyle(const QString& selector, bool leftAligned, const QColor& border) {
    const QString borderColour =
        border.isValid() ? border.name() : QStringLiteral("palette(button)");
    // Border colours run top, right, bottom, left: white black black white lights the top and left
    // edges and looks raised. The pressed rule comes last to win over hover, and the width stays
    // one pixel so that the text does not shift.
    return QStringLiteral("%1 { background-color: palette(button); border: 1px solid %3;"
                          " padding: 0px 2px; %2 }"
                          "%1:focus { border: 1px dotted palette(button-text); }"
                          "%1:hover { background-color: rgb(235, 234, 225);"
                          " border-color: white black black white; }"
                          "%1:pressed { background-color: rgb(217, 214, 197);"
                          " border-color: black white white black; }")
        .arg(selector, leftAligned ? QStringLiteral("text-align: left;") : QString(), borderColour);
}

void MakeFlat(QAbstractButton* button, bool leftAligned, const QColor& border) {
    button->setStyleSheet(FlatButtonStyle(QStringLiteral("QPushButton"), leftAligned, border));
}

void MakeFlatSpeed(QAbstractButton* button) {
    button->setStyleSheet(QStringLiteral(
        "QToolButton, QPushButton { background-color: palette(button); border: none; }"
        "QToolButton:focus, QPushButton:focus { border: 1px dotted palette(button-text); }"));
}

namespace {

// Relative luminance, from 0 for black to 1 for white: each channel is made linear before
// weighting.
double Luminance(const QColor& colour) {
    auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}

} // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    // Ordering the two makes the arguments interchangeable, and 0.05 avoids division by zero:
    // white and black give 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableText(const QColor& preferred, const QColor& ground) {
    // For example, RGB(128, 128, 128) on white reaches only about 3.9, so black is returned.
    if (ContrastRatio(preferred, ground) >= ReadableContrast)
        return preferred;
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    return ContrastRatio(black, ground) >= ContrastRatio(white, ground) ? black : white;
}

QPoint SnapToEdges(const QRect& frame, const QRect& area, int distance) {
    QPoint pos = frame.topLeft();
    if (std::abs(frame.left() - area.left()) < distance)
        pos.setX(area.left());
    else if (std::abs(frame.right() - area.right()) < distance)
        pos.setX(area.right() - frame.width() + 1);
    if (std::abs(frame.top() - area.top()) < distance)
        pos.setY(area.top());
    else if (std::abs(frame.bottom() - area.bottom()) < distance)
        pos.setY(area.bottom() - frame.height() + 1);
    return pos;
}

void KeepOnScreen(QWidget* window) {
    QScreen* screen = QGuiApplication::screenAt(window->geometry().center());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const QSize size = window->frameGeometry().size();
    QPoint at = window->pos();
    // The left limit is applied last and wins: in an area from 0 to 800, a window 900 wide gets x
    // = 0 rather than -100.
    at.setX(std::max(area.left(), std::min(at.x(), area.x() + area.width() - size.width())));
    at.setY(std::max(area.top(), std::min(at.y(), area.y() + area.height() - size.height())));
    if (at != window->pos()) {
        window->move(at);
    }
}

} // namespace FormStyle
