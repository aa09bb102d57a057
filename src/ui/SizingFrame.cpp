/*
 * Turns mouse events of the window into a resize by its margin. The event filter shows a matching
 * cursor while the pointer hovers, and a left press on an edge first offers the resize to the
 * window system. If that declines, the press stores the edges, pointer position and geometry, and
 * later moves compute the new geometry from them until the button is released. A non-empty
 * dragEdges is what marks such a manual drag.
 */
#include "ui/SizingFrame.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>

SizingFrame::SizingFrame(QWidget* window, int border)
    : QObject(window), Window(window), Border(border) {
    // Without tracking, move events come only while a button is held, and the cursor would not
    // change on hovering.
    Window->setMouseTracking(true);
    Window->installEventFilter(this);
}

// With a border of 4 and a width of 300, x from 0 to 3 is left and 296 to 299 is right. Two edges
// together mean a corner; in a window narrower than two borders, left and top win.
Qt::Edges SizingFrame::EdgesAt(const QPoint& pos) const {
    Qt::Edges edges;
    const QRect r = Window->rect();
    if (pos.x() < Border)
        edges |= Qt::LeftEdge;
    else if (pos.x() >= r.width() - Border)
        edges |= Qt::RightEdge;
    if (pos.y() < Border)
        edges |= Qt::TopEdge;
    else if (pos.y() >= r.height() - Border)
        edges |= Qt::BottomEdge;
    return edges;
}

void SizingFrame::UpdateCursor(Qt::Edges edges) {
    bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        // Top left and bottom right share the diagonal that falls to the right; the other two
        // corners use the rising one.
        bool falling =
            edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
        Window->setCursor(falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
    } else if (horizontal) {
        Window->setCursor(Qt::SizeHorCursor);
    } else if (vertical) {
        Window->setCursor(Qt::SizeVerCursor);
    } else {
        Window->unsetCursor();
    }
}

bool SizingFrame::Press(QMouseEvent* event) {
    Qt::Edges edges = EdgesAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !edges)
        return false;
    QWindow* handle = Window->windowHandle();
    // On success the window system runs the resize, so dragEdges stays empty and the filter does
    // not resize as well.
    if (handle && handle->startSystemResize(edges))
        return true;
    dragEdges = edges;
    dragStart = event->globalPosition().toPoint();
    startGeometry = Window->geometry();
    return true;
}

void SizingFrame::Drag(const QPoint& globalPos) {
    // Measured from the start of the drag in global coordinates, since the window's own origin
    // shifts when its left or top edge moves.
    QPoint delta = globalPos - dragStart;
    QRect g = startGeometry;
    const QSize min = Window->minimumSize();
    // The opposite edge stays fixed and the minimum size stops the moving one. With right = 499
    // and a minimum width of 200, left can go no further than 300.
    if (dragEdges & Qt::LeftEdge)
        g.setLeft(std::min(g.left() + delta.x(), g.right() - min.width() + 1));
    if (dragEdges & Qt::RightEdge)
        g.setRight(std::max(g.right() + delta.x(), g.left() + min.width() - 1));
    if (dragEdges & Qt::TopEdge)
        g.setTop(std::min(g.top() + delta.y(), g.bottom() - min.height() + 1));
    if (dragEdges & Qt::BottomEdge)
        g.setBottom(std::max(g.bottom() + delta.y(), g.top() + min.height() - 1));
    Window->setGeometry(g);
}

bool SizingFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched != Window)
        return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (dragEdges && (mouse->buttons() & Qt::LeftButton)) {
            Drag(mouse->globalPosition().toPoint());
            return true;
        }
        UpdateCursor(EdgesAt(mouse->position().toPoint()));
        return false;
    }
    case QEvent::MouseButtonPress:
        return Press(static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonRelease:
        if (dragEdges) {
            dragEdges = {};
            return true;
        }
        return false;
    case QEvent::Leave:
        // During a manual drag the pointer may run ahead of the edge and leave the window; the
        // sizing cursor stays.
        if (!dragEdges)
            Window->unsetCursor();
        return false;
    default:
        return false;
    }
}
