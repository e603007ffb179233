#pragma once

#include <cstdint>

#include "board/Board.h"

// Counts the leaf positions `depth` plies below the current position (depth >= 1). The last ply is
// counted by generating its moves without playing them. The board ends where it began.
uint64_t perft(Board& board, int depth);
