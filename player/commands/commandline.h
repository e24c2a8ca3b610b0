// SPDX-License-Identifier: MIT
#ifndef COMMANDLINE_H
#define COMMANDLINE_H

#include <QByteArray>
#include <QString>
#include <QStringList>

// The command line as the parser takes it, and the files it names.
// Arguments reach the parser byte for character (Latin-1), so that a
// datagram given on the command line goes out with exactly its bytes,
// valid UTF-8 or not.
namespace CommandLine {

// argv for the parser: a negative number, which would read as an option,
// carries a mark that no Latin-1 text holds.
QStringList arguments(int argc, char *argv[]);
// An argument's bytes, the mark taken off again.
QByteArray bytes(const QString &argument);
// An argument as the user's terminal shows it, for messages and names.
QString shown(const QString &argument);

// Standard input was closed when the program started.
void setInputClosed(bool closed);
// Opens FILE, or standard input for "-" or none; -1, having said why,
// when it cannot be read. `name` is how messages name it.
int openInput(const QStringList &arguments, QString *name);
// The stream of commands check and play read, FILE or standard input:
// its line of --help, and its opening, as openInput() opens it; -1,
// having said why, also when more than one FILE is given.
QString streamHelp();
int openStream(const QString &command, const QStringList &arguments, QString *name);
// Standard input for a command that reads no file; -1, having said why,
// when it is closed.
int standardInput();

} // namespace CommandLine

#endif // COMMANDLINE_H
