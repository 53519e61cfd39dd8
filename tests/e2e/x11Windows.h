#pragma once

#include <QRect>
#include <QString>

#include <cstdint>

struct xcb_connection_t;

// Looks at the X display as a window manager would: finds a client's top-level window by
// title and process, reads its state and geometry and asks it to close.
class X11Windows
{
public:
    X11Windows();
    ~X11Windows();

    bool connected() const { return m_connection != nullptr; }
    // The top-level window with this title that belongs to pid; 0 when there is none.
    uint32_t findWindow(const QString &title, qint64 pid) const;
    bool isViewable(uint32_t window) const;
    QRect geometry(uint32_t window) const;
    QRect screenGeometry() const;
    // The colour (0xRRGGBB) of one pixel of the window's contents; -1 when unreadable.
    qint64 pixel(uint32_t window, int x, int y) const;
    // A plain mapped window of this connection covering the screen, on top of the others.
    uint32_t createCover();
    // Whether window a is stacked above window b (both top-level).
    bool isAbove(uint32_t a, uint32_t b) const;
    // Sends WM_DELETE_WINDOW, as the close button of a window manager does.
    void requestClose(uint32_t window) const;

private:
    uint32_t atom(const char *name) const;
    QString textProperty(uint32_t window, uint32_t property) const;
    qint64 cardinalProperty(uint32_t window, uint32_t property) const;

    xcb_connection_t *m_connection = nullptr;
    uint32_t m_root = 0;
    QRect m_screen;
};
