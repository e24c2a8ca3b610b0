// SPDX-License-Identifier: MIT
#ifndef SANITIZEREXITSTATUS_H
#define SANITIZEREXITSTATUS_H

#include <QByteArray>

// The exit status a program of the sanitizer build ends with when a
// sanitizer reports, one per sanitizer, and their names for messages.
class SanitizerExitStatus
{
public:
    enum Status { Address = 86, UndefinedBehaviour = 87, Leak = 88 };

    // "AddressSanitizer" and so on, or empty for any other status.
    static QByteArray name(int exitCode)
    {
        switch (exitCode) {
        case Address:
            return "AddressSanitizer";
        case UndefinedBehaviour:
            return "UndefinedBehaviorSanitizer";
        case Leak:
            return "LeakSanitizer";
        default:
            return QByteArray();
        }
    }
};

#endif // SANITIZEREXITSTATUS_H
