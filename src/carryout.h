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
//
// Hanoi calls this and this calls Hanoi back, on purpose. The board and
// its operations (Init, DrawGame, MovePart) belong to the window, which
// may gain no member, and the order is fixed: a restart is laid out
// before its line is written, and a move's line depends on MovePart's
// answer. Returning "what to do" for the window to do instead would move
// that order back into the slot, where the fuzzer and the benchmarks
// could not reach it without a socket.
void carryOut(Hanoi &window, const Command &command);

#endif // CARRYOUT_H
