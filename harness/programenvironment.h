// SPDX-License-Identifier: MIT
#ifndef PROGRAMENVIRONMENT_H
#define PROGRAMENVIRONMENT_H

#include <QProcessEnvironment>
#include <QString>

// How the real program is started, by the tests and the benchmarks alike:
// which copy, and with what environment, so that its standard error holds
// nothing but what the program itself writes.
class ProgramEnvironment
{
public:
    // TOWERS_PROGRAM from the environment when set (an installed copy),
    // else the one built beside the tests.
    static QString program();
    static QString player();
    // Copies of both programs in `folder`, as towers and towers-play, that
    // any user may run: the build tree may sit where only its owner may
    // enter (root's home is 0700 on Debian). False when they cannot be made.
    static bool copyForAnyUser(const QString &folder);

    // The caller's environment on the given platform, with a private
    // runtime directory, a fixed locale (the datagram text goes out in the
    // local 8-bit encoding) and none of the toolkit's variables that would
    // change what the program draws or writes.
    // Whether a towers-play test run here can have a /proc of its own: a
    // PID namespace and a proc mounted for it, which a container may
    // refuse. Without one a solver sees the machine's process numbers.
    static bool ownProcPossible();

    static QProcessEnvironment environment(const QString &runtimeDir,
                                           const QString &platform = QStringLiteral("xcb"));
};

#endif // PROGRAMENVIRONMENT_H
