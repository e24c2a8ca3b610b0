// SPDX-License-Identifier: MIT
#ifndef SENDINGOPTIONS_H
#define SENDINGOPTIONS_H

#include <QCommandLineOption>
#include <QList>
#include <QString>

#include <memory>

class Sender;
class QCommandLineParser;

// The options of every command that sends: the window's host and port,
// the pace, and (for those that take it) --step; and the sender they make.
class SendingOptions
{
public:
    enum Step { WithoutStep, WithStep };
    explicit SendingOptions(Step step);

    QList<QCommandLineOption> options() const;
    // ExitStatus::Done, or the status once what is wrong is said.
    int read(const QCommandLineParser &parser);

    // The sender these options ask for: the host resolved and the keys of
    // --step open. Null, with the status in `status`, when either fails.
    std::unique_ptr<Sender> makeSender(int *status) const;

private:
    QCommandLineOption host;
    QCommandLineOption port;
    QCommandLineOption delay;
    QCommandLineOption step;
    bool takesStep;

    QString hostName;
    quint16 portNumber = 0;
    int delayMs = 0;
    bool stepping = false;
};

#endif // SENDINGOPTIONS_H
