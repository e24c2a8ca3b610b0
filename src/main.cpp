// SPDX-License-Identifier: MIT
#include <QApplication>

#include "hanoi.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Hanoi window; // destroyed before the application object
    window.show();
    return app.exec();
}
