// SPDX-License-Identifier: MIT
#include "piece.h"

// Left empty on purpose: a record only gets its values when a restart
// brings its disk into play.
Piece::Piece()
{
}
