/*
 * Talks to the X server through xcb over one connection, opened in the constructor and closed in
 * the destructor. Queries wait for their reply at once, free it here, and turn a missing reply
 * into 0, false, -1 or an empty value. Lookup and stacking both rest on the root window's direct
 * children, so a window nested deeper is not seen. Requests without a reply are flushed by hand,
 * as xcb buffers them. findWindow answers 0 without a connection; the other calls to the server
 * need connected() to be true.
 */
#include "x11Windows.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

X11Windows::X11Windows()
{
    int screenNumber = 0;
    // A null name selects the display from the DISPLAY variable; xcb stores the preferred screen's
    // number in screenNumber.
    m_connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns an object even on failure, which must still be released. The null
    // pointer then marks the state that connected() reports.
    if (xcb_connection_has_error(m_connection)) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // Walks to the preferred screen: for display ":0.1" the number is 1, so one step is taken.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    m_root = it.data->root;
    m_screen = QRect(0, 0, it.data->width_in_pixels, it.data->height_in_pixels);
}

X11Windows::~X11Windows()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

uint32_t X11Windows::atom(const char *name) const
{
    // The 0 for only_if_exists makes the server create an unknown atom, so a result of 0 means
    // that the request failed. The length excludes the terminating zero.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const uint32_t value = reply ? reply->atom : 0;
    std::free(reply);
    return value;
}

QString X11Windows::textProperty(uint32_t window, uint32_t property) const
{
    // Accepts any type, since titles come as UTF8_STRING or STRING. The length counts 32-bit
    // units: 1024 of them limit the text to 4096 bytes.
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
    QString text;
    // A property that is not set comes back with format 0 and leaves the text empty.
    if (reply && reply->format == 8)
        text = QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply)),
                                 xcb_get_property_value_length(reply));
    std::free(reply);
    return text;
}

qint64 X11Windows::cardinalProperty(uint32_t window, uint32_t property) const
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, property, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    // Cannot clash with a real value, which is an unsigned 32-bit number.
    qint64 value = -1;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4)
        value = *static_cast<const uint32_t *>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
}

uint32_t X11Windows::findWindow(const QString &title, qint64 pid) const
{
    if (!m_connection)
        return 0;
    const uint32_t netWmName = atom("_NET_WM_NAME");
    const uint32_t netWmPid = atom("_NET_WM_PID");
    xcb_query_tree_reply_t *tree =
        xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
    if (!tree)
        return 0;
    uint32_t found = 0;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
        const uint32_t window = children[i];
        // A window without the property yields -1 and is skipped, as no process has that ID.
        if (cardinalProperty(window, netWmPid) != pid)
            continue;
        // Tries the UTF-8 title first and then the older WM_NAME, for windows that set only one of
        // them.
        if (textProperty(window, netWmName) == title || textProperty(window, XCB_ATOM_WM_NAME) == title)
            found = window;
    }
    // The children array lies inside this reply, so it may be freed only after the loop.
    std::free(tree);
    return found;
}

bool X11Windows::isViewable(uint32_t window) const
{
    xcb_get_window_attributes_reply_t *reply =
        xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
    // Viewable is stricter than mapped: a mapped window under an unmapped parent does not count.
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

QRect X11Windows::geometry(uint32_t window) const
{
    xcb_get_geometry_reply_t *reply =
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
    QRect rect;
    // The position is relative to the parent. For the root's children found by findWindow that is
    // the root, so it can be compared with screenGeometry().
    if (reply)
        rect = QRect(reply->x, reply->y, reply->width, reply->height);
    std::free(reply);
    return rect;
}

QRect X11Windows::screenGeometry() const
{
    return m_screen;
}

qint64 X11Windows::pixel(uint32_t window, int x, int y) const
{
    xcb_get_image_reply_t *reply = xcb_get_image_reply(
        m_connection, xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(x), int16_t(y), 1, 1, ~0u),
        nullptr);
    qint64 colour = -1;
    if (reply && xcb_get_image_data_length(reply) >= 4) {
        const uint8_t *data = xcb_get_image_data(reply);
        // Takes the bytes as blue, green, red: 0x33, 0x22, 0x11 become 0x112233.
        colour = (qint64(data[2]) << 16) | (qint64(data[1]) << 8) | data[0];
    }
    std::free(reply);
    return colour;
}

uint32_t X11Windows::createCover()
{
    // The ID is made on the client's side, so it can be returned before the server has mapped
    // anything; callers have to poll isViewable().
    const uint32_t window = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, uint16_t(m_screen.width()),
                      uint16_t(m_screen.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(m_connection, window);
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    // Without a sibling, "above" means the top of the whole stack.
    xcb_configure_window(m_connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(m_connection);
    return window;
}

bool X11Windows::isAbove(uint32_t a, uint32_t b) const
{
    xcb_query_tree_reply_t *tree =
        xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
    if (!tree)
        return false;
    // Children come bottom to top.
    int indexA = -1;
    int indexB = -1;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        if (children[i] == a)
            indexA = i;
        if (children[i] == b)
            indexB = i;
    }
    std::free(tree);
    // Both windows must have been found. With children 5, 9, 12, window 12 has index 2 and is
    // above 5 with index 0; a window is never above itself.
    return indexA >= 0 && indexB >= 0 && indexA > indexB;
}

void X11Windows::requestClose(uint32_t window) const
{
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    // The message type only names the protocol family; the actual request, to close, goes in the
    // first data word and a timestamp in the second.
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window, which then decides for itself how to close.
    xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    xcb_flush(m_connection);
}
