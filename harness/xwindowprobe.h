// SPDX-License-Identifier: MIT
#ifndef XWINDOWPROBE_H
#define XWINDOWPROBE_H

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>

#include <functional>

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
    // Waits for that window while stillRunning() holds; 0 when none came.
    quint32 waitForPaintedWindow(qint64 pid, int timeoutMs,
                                 const std::function<bool()> &stillRunning = nullptr);
    // What the server holds, for a failure message: the manager, if any,
    // and every top-level window and frame child, mapped or not, with its
    // process and name.
    QByteArray describe();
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
    // Waits until a manager provably manages windows: a throwaway window
    // mapped now is framed (reparented and shown). A manager that has
    // only announced itself can lose a window mapped in that gap, so each
    // throwaway that stays unmanaged for a while is replaced by a new one.
    bool waitForWindowManager(int timeoutMs);
    // The name the running manager gives itself, or empty.
    QByteArray windowManagerName();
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
    QList<quint32> children(quint32 window);
    QByteArray text(quint32 window, const char *property, const char *type);
    void describeBelow(quint32 window, int depth, QByteArray *out);
    bool isViewable(quint32 window);
    void sendToRoot(quint32 window, const char *type, const QList<quint32> &data);

    xcb_connection_t *connection;
    quint32 root;
};

#endif // XWINDOWPROBE_H
