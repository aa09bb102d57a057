#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

// The title strip of the program's frameless windows: maroon, 19 pixels high,
// the caption centred in bold Trebuchet MS 12 px, white while the window is
// active and a dull beige while it is not. Dragging it moves the window.
class FlatTitlebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int BarHeight = 19;

    explicit FlatTitlebar(const QString& caption, QWidget* parent = nullptr);

    QString Caption() const;
    // The colour the caption is drawn in right now.
    QColor CaptionColour() const;
    // A short note drawn at the strip's left end, such as how many new
    // topics lie out of sight, and its words for a screen reader; empty for
    // none.
    void SetNote(const QString& note, const QString& spoken);
    QString Note() const { return note; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString caption;
    QString note;
    // Set while the window follows the pointer by hand (no window manager
    // move available): the pointer's offset from the window's corner.
    bool dragging = false;
    QPoint dragOffset;
};
