/*
 * Sends a region to the X server as a window's input shape. The checks return false before any
 * shape request is made; true means the requests were sent, not that the server accepted them.
 */
#include "x11inputshape.h"

#include <QGuiApplication>
#include <QRegion>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <vector>

namespace Platform {

bool X11InputShape::set(QWindow &window, const QRegion &region)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !window.handle())
        return false;
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    const xcb_query_extension_reply_t *xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present)
        return false;

    // The server counts in device pixels.
    const qreal scale = window.devicePixelRatio();
    std::vector<xcb_rectangle_t> rectangles;
    // At scale 1.5 a 101 x 50 rectangle at (10, 20) becomes 152 x 75 at (15, 30). An empty region
    // sends no rectangles, and the window then takes no pointer input.
    for (const QRect &rect : region) {
        const QRect device(QPoint(qRound(rect.x() * scale), qRound(rect.y() * scale)),
                           QSize(qRound(rect.width() * scale), qRound(rect.height() * scale)));
        rectangles.push_back(
            {qint16(device.x()), qint16(device.y()), quint16(device.width()), quint16(device.height())});
    }
    const xcb_xfixes_region_t shape = xcb_generate_id(connection);
    xcb_xfixes_create_region(connection, shape, quint32(rectangles.size()), rectangles.data());
    xcb_xfixes_set_window_shape_region(connection, xcb_window_t(window.winId()), XCB_SHAPE_SK_INPUT, 0, 0, shape);
    // The window keeps its own copy of the shape, so the region can go at once.
    xcb_xfixes_destroy_region(connection, shape);
    xcb_flush(connection);
    return true;
}

} // namespace Platform
