// SPDX-License-Identifier: MIT
#include "sendingoptions.h"

#include "commandline.h"
#include "exitstatus.h"
#include "messages.h"
#include "sender.h"
#include "protocol.h"

#include <QCommandLineParser>
#include <QHostInfo>

#include <limits>
#include <unistd.h>

namespace {

// The window listens on IPv4 only: an address of any other kind, or a
// name with none, could never reach it.
bool resolve(const QString &name, QHostAddress *address, QString *error)
{
    const QString noIPv4 = QStringLiteral("'%1' has no IPv4 address, and the window listens "
                                          "on IPv4 only").arg(name);
    // This succeeds only for an address written out as such; a host name goes on to the lookup
    // below.
    if (address->setAddress(name)) {
        bool mapped = false;
        // An IPv6 address that maps an IPv4 one is accepted and stored as plain IPv4. Another IPv6
        // address is refused without a lookup.
        const quint32 ipv4 = address->toIPv4Address(&mapped);
        if (mapped) {
            address->setAddress(ipv4);
            return true;
        }
        *error = noIPv4;
        return false;
    }
    // Blocks until the lookup is over.
    const QHostInfo info = QHostInfo::fromName(name);
    // The first IPv4 address wins, even when IPv6 ones come before it in the list.
    for (const QHostAddress &candidate : info.addresses()) {
        if (candidate.protocol() == QAbstractSocket::IPv4Protocol) {
            *address = candidate;
            return true;
        }
    }
    *error = info.error() != QHostInfo::NoError
            ? QStringLiteral("cannot resolve host '%1': %2").arg(name, info.errorString())
            : noIPv4;
    return false;
}

// The terminal that --step reads its keys from and writes its prompts to,
// whatever standard input and standard error are: for play the one is the
// stream, and the other may well be a file.
FILE *openKeys()
{
    // With none of the three at a terminal, --step is refused even if the process has a
    // controlling terminal that could be opened.
    if (!isatty(STDIN_FILENO) && !isatty(STDOUT_FILENO) && !isatty(STDERR_FILENO))
        return nullptr;
    // Open for both reading and writing, for keys and prompts. A failure gives null, which the
    // caller treats like having no terminal.
    return fopen("/dev/tty", "r+");
}

} // namespace

// In the last initializer `step` is the parameter, which hides the option of the same name;
// elsewhere in the class it is the option.
SendingOptions::SendingOptions(Step step)
    : host(QStringLiteral("host"), QStringLiteral("The window's host (default 127.0.0.1)."),
           QStringLiteral("host"), QStringLiteral("127.0.0.1"))
    , port(QStringLiteral("port"),
           QStringLiteral("The window's UDP port (default %1).").arg(Protocol::Port),
           QStringLiteral("port"), QString::number(Protocol::Port))
    , delay(QStringLiteral("delay"),
            QStringLiteral("Milliseconds between the commands (default 300, at most "
                           "2147483647; 0: as fast as the window follows without losing any, "
                           "at most 5,000 a second)."),
            QStringLiteral("ms"), QStringLiteral("300"))
    , step(QStringLiteral("step"),
           QStringLiteral("At a terminal, send one command per Enter; q stops."))
    , takesStep(step == WithStep)
{
}

QList<QCommandLineOption> SendingOptions::options() const
{
    QList<QCommandLineOption> all{ host, port, delay };
    if (takesStep)
        all << step;
    return all;
}

// An option that was not given goes through the same checks with its default value. The members
// that makeSender() uses are set here, so this has to succeed first.
int SendingOptions::read(const QCommandLineParser &parser)
{
    bool ok = false;
    const uint number = parser.value(port).toUInt(&ok);
    // The range is checked before the value is narrowed to 16 bits, where 70000 would become 4464.
    if (!ok || number == 0 || number > 65535)
        return Messages::fail(QStringLiteral("'%1' is not a port (1 to 65535)")
                                      .arg(CommandLine::shown(parser.value(port))),
                              ExitStatus::BadInput);
    portNumber = quint16(number);
    // Read as 64 bits so that 3000000000 is a number here and gets the message about too large a
    // delay below, not the one about no delay at all.
    const qlonglong ms = CommandLine::bytes(parser.value(delay)).toLongLong(&ok);
    if (!ok || ms < 0)
        return Messages::fail(QStringLiteral("'%1' is not a delay in milliseconds")
                                      .arg(CommandLine::shown(parser.value(delay))),
                              ExitStatus::BadInput);
    if (ms > std::numeric_limits<int>::max())
        return Messages::fail(QStringLiteral("'%1' is too large a delay: at most %2 ms")
                                      .arg(CommandLine::shown(parser.value(delay)))
                                      .arg(std::numeric_limits<int>::max()),
                              ExitStatus::BadInput);
    delayMs = int(ms);
    hostName = CommandLine::shown(parser.value(host));
    // `takesStep` is tested first because the parser knows the option only where options() offered
    // it.
    stepping = takesStep && parser.isSet(step);
    return ExitStatus::Done;
}

std::unique_ptr<Sender> SendingOptions::makeSender(int *status) const
{
    FILE *keys = nullptr;
    // The terminal comes before the host, so a missing one is reported without waiting for a
    // lookup. Without --step `keys` stays null, and that is what setStep() gets.
    if (stepping && !(keys = openKeys())) {
        *status = Messages::fail(QStringLiteral("--step needs a terminal"), ExitStatus::BadInput);
        return nullptr;
    }
    QHostAddress address;
    QString error;
    if (!resolve(hostName, &address, &error)) {
        *status = Messages::fail(error, ExitStatus::Failed);
        return nullptr;
    }
    auto sender = std::make_unique<Sender>(address, portNumber, delayMs);
    sender->setStep(keys);
    return sender;
}
