// SPDX-License-Identifier: MIT
// xwin: the window probe of the tests, for scripts.
//
//   xwin wait PID [SECONDS]    waits until PID's window is mapped and painted
//   xwin shot PID FILE.png     saves a screenshot of PID's window
//   xwin close PID             closes PID's window as a window manager does

#include <QCoreApplication>

#include <cstdio>

#include "xwindowprobe.h"

namespace {

int usage()
{
    fprintf(stderr, "usage: xwin wait PID [SECONDS] | xwin shot PID FILE.png | xwin close PID\n");
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 3)
        return usage();
    bool ok = false;
    const qint64 pid = arguments[2].toLongLong(&ok);
    if (!ok)
        return usage();

    XWindowProbe probe;
    if (!probe.isConnected()) {
        fprintf(stderr, "xwin: cannot connect to the X server\n");
        return 1;
    }
    const QString command = arguments[1];
    const int seconds = command == QLatin1String("wait") && arguments.size() > 3
            ? arguments[3].toInt()
            : 10;
    const quint32 window = probe.waitForPaintedWindow(pid, seconds * 1000);
    if (!window) {
        fprintf(stderr, "xwin: no window of process %lld; %s", pid, probe.describe().constData());
        return 1;
    }
    if (command == QLatin1String("wait"))
        return 0;
    if (command == QLatin1String("close")) {
        probe.close(window);
        return 0;
    }
    if (command == QLatin1String("shot") && arguments.size() > 3)
        return probe.grab(window).save(arguments[3]) ? 0 : 1;
    return usage();
}
