#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>

class QWidget;
class QMouseEvent;

// The sizing border of a frameless window: the window's own margin of
// `border` pixels. Dragging it resizes the window (through the window manager
// when it offers that, by hand otherwise); the pointer shows the direction.
class SizingFrame : public QObject {
    Q_OBJECT
public:
    SizingFrame(QWidget* window, int border);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Qt::Edges EdgesAt(const QPoint& pos) const;
    void UpdateCursor(Qt::Edges edges);
    bool Press(QMouseEvent* event);
    void Drag(const QPoint& globalPos);

    QWidget* Window;
    int Border;
    // A resize by hand in progress: the edges moved, and where it began.
    Qt::Edges dragEdges;
    QPoint dragStart;
    QRect startGeometry;
};
