// SPDX-License-Identifier: MIT
#include "programenvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <unistd.h>

#ifndef TOWERS_PROGRAM
#error "TOWERS_PROGRAM must name the program under test"
#endif
#ifndef TOWERS_PLAY_PROGRAM
#error "TOWERS_PLAY_PROGRAM must name the player under test"
#endif

QString ProgramEnvironment::program()
{
    // An unset variable and an empty one count alike: both fall back to the path built in through
    // the macro of the same name.
    const QString installed = qEnvironmentVariable("TOWERS_PROGRAM");
    return installed.isEmpty() ? QStringLiteral(TOWERS_PROGRAM) : installed;
}

QString ProgramEnvironment::player()
{
    const QString installed = qEnvironmentVariable("TOWERS_PLAY_PROGRAM");
    return installed.isEmpty() ? QStringLiteral(TOWERS_PLAY_PROGRAM) : installed;
}

// Stops at the first step that fails and leaves earlier copies in place. QFile::copy does not
// overwrite, so a folder already holding either name gives false.
bool ProgramEnvironment::copyForAnyUser(const QString &folder)
{
    // Mode 0755: other users can enter the folder and run the programs, but only the owner can
    // write.
    const QFile::Permissions everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
            | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    if (!QFile::setPermissions(folder, everyone))
        return false;
    const QDir shared(folder);
    return QFile::copy(program(), shared.filePath(QStringLiteral("towers")))
            && QFile::copy(player(), shared.filePath(QStringLiteral("towers-play")))
            && QFile::setPermissions(shared.filePath(QStringLiteral("towers")), everyone)
            && QFile::setPermissions(shared.filePath(QStringLiteral("towers-play")), everyone);
}

bool ProgramEnvironment::ownProcPossible()
{
    // unshare itself stays in the old pid namespace; only the child made by --fork enters the new
    // one, whose processes the fresh /proc then shows.
    QStringList arguments{ "--pid", "--fork", "--mount-proc", "true" };
    // Without root, a user namespace mapping the caller to root must come along. Its options go in
    // front, since words after "true" would be arguments to it.
    if (geteuid() != 0)
        arguments = QStringList{ "--user", "--map-root-user" } + arguments;
    QProcess probe;
    probe.start(QStringLiteral("unshare"), arguments);
    // Also false when unshare is not installed, as the process then never starts.
    return probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit
            && probe.exitCode() == 0;
}

QProcessEnvironment ProgramEnvironment::environment(const QString &runtimeDir,
                                                    const QString &platform)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // Inherited values of these could alter the log lines, the drawn sizes or the plugins loaded.
    for (const char *name : { "QT_MESSAGE_PATTERN", "QT_LOGGING_RULES", "QT_LOGGING_TO_CONSOLE",
                              "QT_FATAL_WARNINGS", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                              "QT_FONT_DPI", "QT_STYLE_OVERRIDE", "QT_PLUGIN_PATH" })
        environment.remove(QString::fromLatin1(name));
    return environment;
}
