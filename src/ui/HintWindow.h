#pragma once

#include <QString>
#include <QWidget>

class QPaintEvent;

// The look of every hint of the program: a flat white window with a black
// border and, along its left edge, an arrow box in RGB(255, 210, 83) with a
// black arrow. The text wraps to keep the window at most 200 pixels wide
// (at word boundaries where it can, anywhere in a long URL); each line of
// the hint starts a new paragraph.
class HintWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int MaxWidth = 200;
    static const QColor ArrowBoxColour;
    // The font of the hints, and how wide a line of text may be in the window.
    static QFont TextFont();
    static int TextWidth();

    HintWindow();

    // Sets the text and sizes the window to it.
    void SetText(const QString& text);
    QString Text() const { return text; }
    // Shows the window with its top-left corner near `at`, wholly on the
    // screen that holds `at`.
    void ShowAt(const QPoint& at);

    // The window's size for `text`.
    QSize SizeFor(const QString& text) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays the text out in `width` pixels; the height it takes, and the
    // width of its longest line in `used`.
    int LayOut(const QString& text, int width, int* used, class QPainter* painter = nullptr,
               const QPoint& origin = {}) const;

    QString text;
};
