// SPDX-License-Identifier: MIT
#ifndef CARRYOUT_H
#define CARRYOUT_H

class Command;
class Hanoi;

// Carries out one decoded command on the window's board and writes its
// log line: a restart rebuilds and lays out the board, a move goes through
// the move rule and the layout pass. A dropped datagram does nothing.
// This is the one place that does it: the receive pass calls it for every
// datagram, and so do the fuzzer and the benchmarks.
void carryOut(Hanoi &window, const Command &command);

#endif // CARRYOUT_H
