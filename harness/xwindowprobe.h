// SPDX-License-Identifier: MIT
#ifndef XWINDOWPROBE_H
#define XWINDOWPROBE_H

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>

struct xcb_connection_t;

// Looks at another process's top-level window from the X server's side,
// the way a window manager or a screenshot tool sees it.
class XWindowProbe
{
public:
    explicit XWindowProbe(const QByteArray &display = QByteArray());
    ~XWindowProbe();

    bool isConnected() const;

    // The mapped top-level window that carries _NET_WM_PID == pid, or 0.
    quint32 findWindow(qint64 pid);
    // The same, once the window shows the white of its view: mapped is
    // not yet painted.
    quint32 findPaintedWindow(qint64 pid);
    QRect geometry(quint32 window);
    // WM_NORMAL_HINTS: the sizes a window manager must keep the window within.
    QSize minimumSize(quint32 window);
    QSize maximumSize(quint32 window);
    QImage grab(quint32 window);
    // Sends WM_DELETE_WINDOW, as a window manager does for its close button.
    void close(quint32 window);

    // What a window manager does with the window, seen from outside:
    // whether one runs, the frame it put the window in, the sizes of that
    // frame's borders (left, right, top, bottom), and asking the manager to
    // resize or close the window, as a pager or a taskbar does.
    bool windowManagerRunning();
    // Removes what a manager that has gone left on the root window, which
    // clients would otherwise take for a manager still there.
    void forgetWindowManager();
    quint32 parent(quint32 window);
    QList<quint32> frameExtents(quint32 window);
    void requestResize(quint32 window, const QSize &size);
    void requestClose(quint32 window);

private:
    quint32 atom(const char *name);
    QList<quint32> sizeHints(quint32 window);
    QList<quint32> cardinals(quint32 window, const char *property, int count);
    quint32 findWindowBelow(quint32 window, quint32 pidAtom, qint64 pid, int depth);
    void sendToRoot(quint32 window, const char *type, const QList<quint32> &data);

    xcb_connection_t *connection;
    quint32 root;
};

#endif // XWINDOWPROBE_H
