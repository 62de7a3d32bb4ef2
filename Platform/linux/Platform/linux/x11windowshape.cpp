/*
 * Cuts a window's input or visible area to a region, and tells whether clear pixels of a window
 * let what lies behind show through. Both setters run through setShape(), which applies a
 * temporary XFixes region with the shape kind that tells them apart. Without an X connection the
 * setters return false, while the question about clear pixels answers true.
 */
#include "x11windowshape.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QRegion>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace Platform {

namespace {

template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

// xcb allocates replies with malloc and leaves them to the caller, hence free as the deleter. A
// null reply stays null and frees nothing.
template <typename Reply>
ReplyPointer<Reply> owned(Reply *reply)
{
    return {reply, &std::free};
}

// Qt's own connection to the X server, when the window is on one.
xcb_connection_t *connectionOf(const QWindow &window)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !window.handle())
        return nullptr;
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

bool setShape(QWindow &window, const QRegion &region, xcb_shape_sk_t kind)
{
    xcb_connection_t *connection = connectionOf(window);
    if (!connection)
        return false;
    const xcb_query_extension_reply_t *xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present)
        return false;

    // The server counts in device pixels.
    const qreal scale = window.devicePixelRatio();
    // An empty region gives no rectangles and so an empty shape: nothing of the window takes input
    // or shows. It does not lift the shape.
    std::vector<xcb_rectangle_t> rectangles;
    for (const QRect &rect : region) {
        const QRect device(QPoint(qRound(rect.x() * scale), qRound(rect.y() * scale)),
                           QSize(qRound(rect.width() * scale), qRound(rect.height() * scale)));
        rectangles.push_back(
            {qint16(device.x()), qint16(device.y()), quint16(device.width()), quint16(device.height())});
    }
    const xcb_xfixes_region_t shape = xcb_generate_id(connection);
    xcb_xfixes_create_region(connection, shape, quint32(rectangles.size()), rectangles.data());
    // The server applies the region's content to the window, so the region can be destroyed right
    // after. Left alone, it would stay on the server until the connection closes.
    xcb_xfixes_set_window_shape_region(connection, xcb_window_t(window.winId()), kind, 0, 0, shape);
    xcb_xfixes_destroy_region(connection, shape);
    // xcb only queues these requests; the flush sends them. True means they were sent, as no error
    // from the server is awaited.
    xcb_flush(connection);
    return true;
}

// The number of the X screen whose root window is `root`, or -1.
int screenNumber(xcb_connection_t *connection, xcb_window_t root)
{
    int number = 0;
    for (auto screen = xcb_setup_roots_iterator(xcb_get_setup(connection)); screen.rem; xcb_screen_next(&screen)) {
        if (screen.data->root == root)
            return number;
        ++number;
    }
    return -1;
}

} // namespace

bool X11WindowShape::setInput(QWindow &window, const QRegion &region)
{
    return setShape(window, region, XCB_SHAPE_SK_INPUT);
}

bool X11WindowShape::setVisible(QWindow &window, const QRegion &region)
{
    return setShape(window, region, XCB_SHAPE_SK_BOUNDING);
}

bool X11WindowShape::showsThroughClearPixels(QWindow &window)
{
    xcb_connection_t *connection = connectionOf(window);
    if (!connection)
        return true;
    // A compositing manager owns the selection named after the screen it
    // composites. What cannot be asked counts as not composited: a window
    // cut to what it draws looks right either way.
    const auto geometry = owned(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, xcb_drawable_t(window.winId())), nullptr));
    const int screen = geometry ? screenNumber(connection, geometry->root) : -1;
    if (screen < 0)
        return false;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    // The 1 asks for the atom only if it exists. Where no client has created the name, nobody can
    // own the selection, and XCB_ATOM_NONE comes back.
    const auto atom = owned(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, quint16(name.size()), name.constData()), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    const auto owner
        = owned(xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr));
    return owner && owner->owner != XCB_NONE;
}

} // namespace Platform
