// SPDX-License-Identifier: MIT
#include "carryout.h"

#include "command.h"
#include "hanoi.h"

#include <QDebug>
#include <QMessageLogger>

namespace {

// The line goes out as one debug message, exactly as built: the stream's
// own quoting and separators would change it.
void writeLogLine(QStringView line)
{
    QMessageLogger().debug().noquote().nospace() << line;
}

} // namespace

void carryOut(Hanoi &window, const Command &command)
{
    Command::LineBuffer buffer;
    switch (command.kind) {
    case Command::Restart:
        window.Init(command.count);
        window.DrawGame();
        writeLogLine(command.logLine(1, buffer));
        break;
    case Command::Move:
        writeLogLine(command.logLine(window.MovePart(command.source, command.destination), buffer));
        break;
    case Command::BadMove:
    case Command::None:
        break;
    }
}
