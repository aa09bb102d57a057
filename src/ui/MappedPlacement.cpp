#include "ui/MappedPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#if defined(POSTWARDEN_X11)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#endif

MappedPlacement::MappedPlacement(QWidget* form) : QObject(form), Form(form) {}

void MappedPlacement::Showing() {
    // The form creates its native window when shown anyway; creating it
    // now only lets the watch begin before the window is mapped.
    if (!Form->windowHandle())
        Form->winId();
    QWindow* window = Form->windowHandle();
    if (!window)
        return;
    window->removeEventFilter(this);
    window->installEventFilter(this);
    Armed = true;
}

bool MappedPlacement::eventFilter(QObject* watched, QEvent* event) {
    if (Armed && event->type() == QEvent::Expose && watched == Form->windowHandle() &&
        Form->windowHandle()->isExposed()) {
        // Mapped: what the display said on the way there has been taken in.
        Armed = false;
        TellRealPlace();
    }
    return QObject::eventFilter(watched, event);
}

void MappedPlacement::TellRealPlace() {
#if defined(POSTWARDEN_X11)
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* connection = x11->connection();
    const auto window = static_cast<xcb_window_t>(Form->winId());
    struct FreeReply {
        void operator()(void* reply) const { std::free(reply); }
    };
    const std::unique_ptr<xcb_get_geometry_reply_t, FreeReply> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!geometry)
        return;
    const std::unique_ptr<xcb_translate_coordinates_reply_t, FreeReply> onRoot(
        xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, window, geometry->root, 0, 0),
            nullptr));
    if (!onRoot)
        return;
    const qreal ratio = Form->windowHandle()->devicePixelRatio();
    const QPoint believed = (QPointF(Form->pos()) * ratio).toPoint();
    if (believed == QPoint(onRoot->dst_x, onRoot->dst_y))
        return;
    // What a window manager sends when it moves a window inside its frame:
    // a ConfigureNotify of its own, which Qt takes as the real place.
    xcb_configure_notify_event_t told{};
    told.response_type = XCB_CONFIGURE_NOTIFY;
    told.event = window;
    told.window = window;
    told.above_sibling = XCB_NONE;
    told.x = onRoot->dst_x;
    told.y = onRoot->dst_y;
    told.width = geometry->width;
    told.height = geometry->height;
    told.border_width = geometry->border_width;
    xcb_send_event(connection, false, window, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&told));
    xcb_flush(connection);
#endif
}
