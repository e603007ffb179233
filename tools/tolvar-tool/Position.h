#pragma once

#include "board/Board.h"
#include "board/MoveText.h"

// Plays moves written as an interface sends them (e2e4, e7e8q, e1g1 for castling). At the first move that is
// not legal it writes "<command>: illegal move '<move>'" on the error output and returns false.
bool playCoordinateMoves(Board& board, const char* command, const char* const* moves, int count);

// Sets up the position named by argv[first..]: an optional --fen "FEN", then moves. Returns false after a
// message on the error output ("<command>: ...") when the FEN or a move is bad.
bool setUpPosition(Board& board, const char* command, int argc, char** argv, int first);
