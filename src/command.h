#ifndef COMMAND_H
#define COMMAND_H

#include <QString>

// One datagram, decoded. Decoding looks at nothing but the bytes it is
// given, so it can be driven without a socket.
class Command
{
public:
    enum Kind {
        None,    // not a command: dropped without a word
        Restart, // "RE" and a disk count
        Move     // "MV" and two peg digits
    };

    enum {
        MaxDatagramSize = 10, // bytes of a datagram that are looked at
        MinCount = 1,
        MaxCount = 100,
        CountlessRestart = 7 // "RE" with no number: the starting board
    };

    static Command decode(const char *data, qint64 size);

    // The debug line written once the command has been carried out;
    // moveResult is the move rule's answer (1 moved, 0 refused).
    QString logLine(int moveResult = 1) const;

    Kind kind = None;
    bool endsPass = false; // stop reading datagrams until the next report
    int count = 0;
    int source = -1;
    int destination = -1;
    QString text; // the datagram up to its first NUL, byte for character
};

#endif // COMMAND_H
