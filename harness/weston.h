// SPDX-License-Identifier: MIT
#ifndef WESTON_H
#define WESTON_H

#include <QByteArray>
#include <QImage>
#include <QTemporaryDir>

#include "guardedprocess.h"

// A headless Weston compositor of the test's own, with the desktop shell,
// in a runtime directory and on a socket of its own; stopped with the
// object. Optionally with XWayland, and with an output scale.
class Weston
{
public:
    explicit Weston(bool xwayland = false, int scale = 1);
    ~Weston();

    // Returns once it provably serves clients: native clients get its
    // shell and its screenshooter, and with XWayland its X window manager
    // has framed a window.
    bool start(int timeoutMs = 15000);
    // For WAYLAND_DISPLAY: the socket's full path.
    QString socket() const;
    // The X display XWayland listens on, such as ":1".
    QString xDisplay() const { return display; }
    // The whole output, as the compositor draws it.
    QImage screenshot();
    QByteArray log();

private:
    QTemporaryDir runtimeDir;
    bool servesClients();
    bool xWaylandManages(int timeoutMs);

    GuardedProcess process;
    bool withXwayland;
    int outputScale;
    QString display;
    QByteArray output;
};

#endif // WESTON_H
