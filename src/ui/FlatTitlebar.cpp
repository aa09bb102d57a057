/*
 * Paints a window's title strip and lets the left button drag the window by it. A press first
 * offers the move to the window manager; if that is refused, the press, move and release handlers
 * carry the drag themselves through `dragging` and `dragOffset`. Activation changes and new notes
 * only ask for a repaint, and painting reads the current state afresh.
 */
#include "ui/FlatTitlebar.h"

#include "ui/FormStyle.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

FlatTitlebar::FlatTitlebar(const QString& caption, QWidget* parent)
    : QWidget(parent), caption(caption) {
    setObjectName(QStringLiteral("FlatTitlebar1"));
    setFixedHeight(BarHeight);
    setFont(FormStyle::FormFont(12, true));
    // Qt no longer clears the background, so paintEvent must cover the whole strip, which its
    // first fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(caption.trimmed());
    setAccessibleDescription(QStringLiteral("Title bar; drag it to move the window"));
}

void FlatTitlebar::SetNote(const QString& text, const QString& spoken) {
    if (note == text)
        return;
    note = text;
    setAccessibleName(spoken.isEmpty() ? caption.trimmed()
                                       : caption.trimmed() + QStringLiteral(", ") + spoken);
    update();
}

QString FlatTitlebar::Caption() const {
    return caption;
}

QColor FlatTitlebar::CaptionColour() const {
    return isActiveWindow() ? FormStyle::CaptionActive : FormStyle::CaptionInactive;
}

bool FlatTitlebar::event(QEvent* event) {
    // The caption colour follows the window's activation.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        update();
    return QWidget::event(event);
}

void FlatTitlebar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), FormStyle::Maroon);
    p.setPen(CaptionColour());
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, caption);
    if (!note.isEmpty()) {
        p.setFont(FormStyle::FormFont(10, true)); // small enough to stay left of the caption
        p.drawText(rect().adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, note);
    }
}

void FlatTitlebar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    QWindow* handle = window()->windowHandle();
    // Let the window manager move the window when it can; it knows about
    // other screens and its own snapping.
    if (handle && handle->startSystemMove()) {
        dragging = false;
        return;
    }
    dragging = true;
    // The offset keeps the grabbed point under the pointer: pressing at (510, 208) with the frame
    // at (500, 200) stores (10, 8), and a pointer at (530, 218) then moves the window to (520,
    // 210).
    dragOffset = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void FlatTitlebar::mouseMoveEvent(QMouseEvent* event) {
    // The button state is checked as well, so the window stops following if the release never
    // arrived here.
    if (dragging && (event->buttons() & Qt::LeftButton))
        window()->move(event->globalPosition().toPoint() - dragOffset);
    else
        QWidget::mouseMoveEvent(event);
}

void FlatTitlebar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        dragging = false;
    QWidget::mouseReleaseEvent(event);
}
