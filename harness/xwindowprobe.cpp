// SPDX-License-Identifier: MIT
#include "xwindowprobe.h"

#include <QDeadlineTimer>
#include <QList>
#include <QThread>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

// Field order of WM_SIZE_HINTS (ICCCM 4.1.2.3), in 32-bit units.
enum SizeHint { Flags = 0, MinWidth = 5, MinHeight, MaxWidth, MaxHeight, SizeHintCount = 18 };
// Bits of the Flags field: 16 and 32. A size whose bit is unset was not given, whatever its fields
// hold.
enum SizeHintFlag { ProgramMinSize = 1 << 4, ProgramMaxSize = 1 << 5 };

} // namespace

// A null name makes xcb_connect() use DISPLAY.
XWindowProbe::XWindowProbe(const QByteArray &display)
    : connection(xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr))
    , root(0)
{
    // A failed connection has no setup to read, so root stays 0. Otherwise it is the root of the
    // first screen, even if the display name chose another.
    if (isConnected())
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

XWindowProbe::~XWindowProbe()
{
    // Needed after a failed connect too: xcb_connect() returns an object that must be released
    // either way.
    xcb_disconnect(connection);
}

bool XWindowProbe::isConnected() const
{
    // xcb_connect() reports failure through the error state, not a null pointer. The state is
    // lasting, so this also turns false when the server goes away later.
    return connection && !xcb_connection_has_error(connection);
}

quint32 XWindowProbe::atom(const char *name)
{
    // The 0 creates the atom if nobody has used the name yet, so a result of 0 means that the
    // request failed. Each call is a round trip to the server.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const quint32 result = reply ? reply->atom : 0;
    free(reply);
    return result;
}

quint32 XWindowProbe::findWindow(qint64 pid)
{
    if (!isConnected())
        return 0;
    // Without a window manager the window is a child of the root; with
    // one, a child of the frame the manager put it in.
    return findWindowBelow(root, atom("_NET_WM_PID"), pid, 2);
}

// Checks each child before going below it, down to depth levels. The atom is passed along so that
// it is looked up once per search.
quint32 XWindowProbe::findWindowBelow(quint32 window, quint32 pidAtom, qint64 pid, int depth)
{
    xcb_query_tree_reply_t *tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    if (!tree)
        return 0;
    quint32 found = 0;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    // The server lists children from bottom to top, so counting down finds the topmost match
    // first.
    for (int i = xcb_query_tree_children_length(tree) - 1; i >= 0 && !found; --i) {
        xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, children[i]), nullptr);
        // Skipping a child skips what is below it as well: nothing inside an unmapped window can
        // be viewable.
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
        if (!viewable)
            continue;
        xcb_get_property_reply_t *property = xcb_get_property_reply(
                connection,
                xcb_get_property(connection, 0, children[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1),
                nullptr);
        // A missing property, or one that is not a CARDINAL, comes back with no value, so the
        // length check must precede the read. One 32-bit unit was asked for, hence 4 bytes.
        if (property && xcb_get_property_value_length(property) == 4
            && *static_cast<quint32 *>(xcb_get_property_value(property)) == quint32(pid))
            found = children[i];
        free(property);
        if (!found && depth > 1)
            found = findWindowBelow(children[i], pidAtom, pid, depth - 1);
    }
    free(tree);
    return found;
}

quint32 XWindowProbe::findPaintedWindow(qint64 pid)
{
    const quint32 window = findWindow(pid);
    if (!window)
        return 0;
    const QImage image = grab(window);
    // Samples one pixel, 30 in from the right edge and 30 down: (770, 30) in a window 800 wide. A
    // failed grab is a null image of width 0 and counts as not painted.
    const bool painted = image.width() > 20 && image.height() > 20
            && image.pixel(image.width() - 30, 30) == qRgb(255, 255, 255);
    return painted ? window : 0;
}

QRect XWindowProbe::geometry(quint32 window)
{
    xcb_get_geometry_reply_t *reply =
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    if (!reply)
        return QRect();
    // The geometry reply gives a position relative to the parent, which is the frame once a
    // manager has put the window in one. Translating the window's own (0, 0) gives its place on
    // the root.
    xcb_translate_coordinates_reply_t *origin = xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr);
    QRect result(origin ? origin->dst_x : 0, origin ? origin->dst_y : 0, reply->width,
                 reply->height);
    free(origin);
    free(reply);
    return result;
}

QList<quint32> XWindowProbe::sizeHints(quint32 window)
{
    QList<quint32> hints;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, window, XCB_ATOM_WM_NORMAL_HINTS,
                             XCB_ATOM_WM_SIZE_HINTS, 0, SizeHintCount),
            nullptr);
    // Takes the full 18 fields, 72 bytes, or nothing, so callers may index any field of a list
    // that is not empty.
    if (reply && xcb_get_property_value_length(reply) >= int(SizeHintCount * 4)) {
        const quint32 *values = static_cast<const quint32 *>(xcb_get_property_value(reply));
        for (int i = 0; i < SizeHintCount; ++i)
            hints.append(values[i]);
    }
    free(reply);
    return hints;
}

QSize XWindowProbe::minimumSize(quint32 window)
{
    const QList<quint32> hints = sizeHints(window);
    // The invalid QSize() means that no minimum was set, which differs from a minimum of 0 by 0.
    if (hints.isEmpty() || !(hints[Flags] & ProgramMinSize))
        return QSize();
    return QSize(int(hints[MinWidth]), int(hints[MinHeight]));
}

QSize XWindowProbe::maximumSize(quint32 window)
{
    const QList<quint32> hints = sizeHints(window);
    if (hints.isEmpty() || !(hints[Flags] & ProgramMaxSize))
        return QSize();
    return QSize(int(hints[MaxWidth]), int(hints[MaxHeight]));
}

QImage XWindowProbe::grab(quint32 window)
{
    const QRect area = geometry(window);
    // Also covers a window that has gone, for which geometry() returns an empty rectangle.
    if (area.isEmpty())
        return QImage();
    // The server refuses this for a window that is not viewable or reaches off the screen; the
    // reply is then null and so is the image.
    xcb_get_image_reply_t *reply = xcb_get_image_reply(
            connection,
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                          uint16_t(area.width()), uint16_t(area.height()), ~0u),
            nullptr);
    if (!reply)
        return QImage();
    QImage image;
    // Xvfb's 24-bit visual stores a pixel in 32 bits, blue first: RGB32.
    if (reply->depth == 24
        && xcb_get_image_data_length(reply) == area.width() * area.height() * 4) {
        // This QImage only borrows the reply's memory; copy() must detach it before the reply is
        // freed below.
        image = QImage(xcb_get_image_data(reply), area.width(), area.height(),
                       area.width() * 4, QImage::Format_RGB32)
                        .copy();
    }
    free(reply);
    return image;
}

// Only asks: the program decides what to do with the message, and this returns without waiting for
// the window to go.
void XWindowProbe::close(quint32 window)
{
    xcb_client_message_event_t event;
    memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&event));
    // Nothing here waits for a reply, which would push the request out, so it could otherwise
    // linger in the buffer.
    xcb_flush(connection);
}

// Any type is accepted, so this reads window ids as well as numbers. count is an upper limit: the
// list may be shorter, or empty when the window or the property is missing.
QList<quint32> XWindowProbe::cardinals(quint32 window, const char *property, int count)
{
    QList<quint32> values;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, window, atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0,
                             uint32_t(count)),
            nullptr);
    if (reply && reply->format == 32) {
        const quint32 *data = static_cast<const quint32 *>(xcb_get_property_value(reply));
        // The length is in bytes: 16 bytes are four values.
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
            values.append(data[i]);
    }
    free(reply);
    return values;
}

bool XWindowProbe::windowManagerRunning()
{
    // The root names a window of the manager's that names itself: a
    // manager that has gone leaves the root's property behind, not the
    // window.
    if (!isConnected())
        return false;
    const QList<quint32> check = cardinals(root, "_NET_SUPPORTING_WM_CHECK", 1);
    // If the root names 0x400001, that window must name 0x400001 too. Reading from a destroyed
    // window gives an empty list, which never equals check.
    return !check.isEmpty() && cardinals(check.first(), "_NET_SUPPORTING_WM_CHECK", 1) == check;
}

void XWindowProbe::forgetWindowManager()
{
    // Only for a manager that has gone: a live one would no longer be seen by
    // windowManagerRunning() either.
    xcb_delete_property(connection, root, atom("_NET_SUPPORTING_WM_CHECK"));
    xcb_delete_property(connection, root, atom("_NET_SUPPORTED"));
    xcb_flush(connection);
}

quint32 XWindowProbe::parent(quint32 window)
{
    xcb_query_tree_reply_t *tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    // 0 stands for a window that has gone, the root's id for one without a frame.
    const quint32 result = tree ? tree->parent : 0;
    free(tree);
    return result;
}

QList<quint32> XWindowProbe::frameExtents(quint32 window)
{
    return cardinals(window, "_NET_FRAME_EXTENTS", 4);
}

// The event is delivered to the root, while its window field says which window is meant.
void XWindowProbe::sendToRoot(quint32 window, const char *type, const QList<quint32> &data)
{
    xcb_client_message_event_t event;
    memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(type);
    // A client message holds five 32-bit values; those not given stay 0 from the memset.
    for (int i = 0; i < data.size() && i < 5; ++i)
        event.data.data32[i] = data[i];
    // The substructure masks address whoever manages the root's children, which is how a window
    // manager listens.
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(connection);
}

void XWindowProbe::requestResize(quint32 window, const QSize &size)
{
    // Both ways a client can ask: a configure request, which the manager
    // intercepts, and the EWMH message a pager sends (width and height
    // given, from a pager: flags 0x3000 | 2 << 12).
    const uint32_t values[] = { uint32_t(size.width()), uint32_t(size.height()) };
    // The values must stand in the order of the mask's bits, width before height.
    xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    // The first value is 0x400 + 0x800 + 0x2000 = 0x2c00: width given, height given, sent by a
    // pager. The bits for x and y are unset, so the two zeros after it do not move the window.
    sendToRoot(window, "_NET_MOVERESIZE_WINDOW",
               { (1u << 10) | (1u << 11) | (2u << 12), 0, 0, quint32(size.width()),
                 quint32(size.height()) });
}

// Unlike close(), which writes to the program itself, this goes to the manager and needs one
// running to have an effect.
void XWindowProbe::requestClose(quint32 window)
{
    // From a pager (source 2), at the current time.
    sendToRoot(window, "_NET_CLOSE_WINDOW", { XCB_CURRENT_TIME, 2 });
}

quint32 XWindowProbe::waitForPaintedWindow(qint64 pid, int timeoutMs,
                                           const std::function<bool()> &stillRunning)
{
    QDeadlineTimer deadline(timeoutMs);
    // Without a function only the time limits the wait. With a timeout of 0 the loop ends before
    // the first look.
    while (!deadline.hasExpired() && (!stillRunning || stillRunning())) {
        if (const quint32 window = findPaintedWindow(pid))
            return window;
        QThread::msleep(20);
    }
    return 0;
}

QList<quint32> XWindowProbe::children(quint32 window)
{
    QList<quint32> result;
    xcb_query_tree_reply_t *tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    if (!tree)
        return result;
    // The list lies inside the reply, so it is copied out before the reply is freed.
    const xcb_window_t *list = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
        result.append(list[i]);
    free(tree);
    return result;
}

bool XWindowProbe::isViewable(quint32 window)
{
    xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, window), nullptr);
    // Viewable means that the window and all its ancestors are mapped.
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    free(attributes);
    return viewable;
}

QByteArray XWindowProbe::text(quint32 window, const char *property, const char *type)
{
    // The 64 counts 32-bit units, so text beyond 256 bytes is cut off. A property of another type
    // yields an empty value.
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, window, atom(property), atom(type), 0, 64), nullptr);
    QByteArray result;
    if (reply && reply->format == 8)
        result = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                            xcb_get_property_value_length(reply));
    free(reply);
    return result;
}

QByteArray XWindowProbe::windowManagerName()
{
    if (!windowManagerRunning())
        return QByteArray();
    // The manager may go between the two reads; value(0) then gives 0 instead of indexing an empty
    // list.
    const quint32 check = cardinals(root, "_NET_SUPPORTING_WM_CHECK", 1).value(0);
    const QByteArray name = text(check, "_NET_WM_NAME", "UTF8_STRING");
    // The placeholder keeps an empty result free to mean that no manager runs, which describe()
    // relies on.
    return name.isEmpty() ? QByteArray("(unnamed)") : name;
}

bool XWindowProbe::waitForWindowManager(int timeoutMs)
{
    if (!isConnected())
        return false;
    QDeadlineTimer deadline(timeoutMs);
    bool managed = false;
    while (!managed && !deadline.hasExpired()) {
        const xcb_window_t window = xcb_generate_id(connection);
        // The window does not set override-redirect, so a manager is free to frame it.
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, 0, 0, 16, 16, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        const char name[] = "towers test: is the window manager managing?";
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
                            XCB_ATOM_STRING, 8, sizeof name - 1, name);
        xcb_map_window(connection, window);
        xcb_flush(connection);
        // Managing takes a manager a few milliseconds; a second without a
        // frame means this window fell into the gap before it managed.
        QDeadlineTimer patience(qMin<qint64>(1000, deadline.remainingTime()));
        // Each throwaway gets a second or what is left of the time: a timeout of 2500 ms allows
        // tries of about 1000, 1000 and 500 ms.
        while (!managed && !patience.hasExpired()) {
            QThread::msleep(10);
            // Both halves are needed: parent() gives 0 for a lost window, which also differs from
            // the root, and a new frame may not be shown yet.
            managed = parent(window) != root && isViewable(window);
        }
        // Runs after success too, so that the throwaway does not stay behind among the windows
        // under test.
        xcb_destroy_window(connection, window);
        xcb_flush(connection);
    }
    return managed;
}

void XWindowProbe::describeBelow(quint32 window, int depth, QByteArray *out)
{
    // Unlike findWindowBelow() this enters unmapped windows too, as a window that never got mapped
    // may be the answer sought. The indent grows as depth falls: two spaces at depth 2, four at
    // depth 1.
    for (const quint32 child : children(window)) {
        const QList<quint32> pid = cardinals(child, "_NET_WM_PID", 1);
        const QRect area = geometry(child);
        *out += QByteArray(2 * (3 - depth), ' ') + "0x" + QByteArray::number(child, 16) + ' '
                + (isViewable(child) ? "mapped" : "unmapped") + ' '
                + QByteArray::number(area.width()) + 'x' + QByteArray::number(area.height())
                + (pid.isEmpty() ? QByteArray() : " pid " + QByteArray::number(pid.first()));
        const QByteArray name = text(child, "WM_NAME", "STRING");
        if (!name.isEmpty())
            *out += " \"" + name + '"';
        *out += '\n';
        if (depth > 1)
            describeBelow(child, depth - 1, out);
    }
}

QByteArray XWindowProbe::describe()
{
    if (!isConnected())
        return "no connection to the X server\n";
    const QByteArray manager = windowManagerName();
    QByteArray out = "window manager: " + (manager.isEmpty() ? QByteArray("none") : manager)
            + "\nwindows of the root, and theirs:\n";
    // The same two levels that findWindow() searches, so the listing shows what it had to choose
    // from.
    describeBelow(root, 2, &out);
    return out;
}
