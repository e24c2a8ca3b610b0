// SPDX-License-Identifier: MIT
#include "interruption.h"

#include <cstring>

// Records the first signal that asks the program to stop in one flag, which the rest of the
// program polls, and at the end raises that same signal again with its default action.
volatile std::sig_atomic_t Interruption::flag = 0;

void Interruption::catchInterrupt()
{
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = &Interruption::handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a blocked read returns with EINTR
    sigaction(SIGINT, &action, nullptr);
}

void Interruption::handle(int)
{
    flag = 1;
}
