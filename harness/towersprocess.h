// SPDX-License-Identifier: MIT
#ifndef TOWERSPROCESS_H
#define TOWERSPROCESS_H

#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include "guardedprocess.h"
#include "xwindowprobe.h"

// The real program, started under the X server named by DISPLAY on the
// xcb platform, with a clean environment so that its standard error holds
// nothing but what the program itself writes. The environment can be
// changed before start(), for other platforms and display servers.
class TowersProcess
{
public:
    TowersProcess();
    ~TowersProcess();

    QProcessEnvironment &environment() { return programEnvironment; }

    bool start(const QStringList &arguments = QStringList());
    // Waits until the window is mapped and its view has been painted.
    bool waitForWindow(int timeoutMs = 10000);
    // Both: how a test gets a window to play with,
    //     QVERIFY2(towers.startWindow(), towers.failure());
    bool startWindow(const QStringList &arguments = QStringList());
    // What went wrong in the last start or wait: the process's state, its
    // standard error and what the X server held, so that a failure can be
    // understood from the test's log alone.
    const char *failure() const { return lastFailure.constData(); }
    // Waits until standard error holds at least this many lines.
    bool waitForLines(int count, int timeoutMs = 10000);
    // Waits until standard error ends with these bytes.
    bool waitForEnding(const QByteArray &ending, int timeoutMs = 10000);
    // Waits until the program has written nothing for quietMs: whatever
    // was sent before has been carried out.
    bool waitForQuiet(int quietMs, int timeoutMs = 60000);
    QByteArray standardError();
    // Reads what has arrived and forgets it, for streams too long to keep.
    void discardStandardError();
    QList<QByteArray> lines();

    qint64 pid() const;
    quint32 window() const;
    QImage grab();
    QSize windowSize();
    XWindowProbe &probe();

    // Closes the window as a window manager does and waits for the exit.
    bool closeWindow(int timeoutMs = 10000);
    bool isRunning() const;
    int exitCode() const;
    QProcess::ExitStatus exitStatus() const;

private:
    QTemporaryDir runtimeDir;
    QProcessEnvironment programEnvironment;
    GuardedProcess process;
    std::unique_ptr<XWindowProbe> xprobe;
    QByteArray errors;
    quint32 windowId = 0;
    QByteArray lastFailure;
};

#endif // TOWERSPROCESS_H
