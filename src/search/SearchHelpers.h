#pragma once

// Move tests shared by the full-width and the quiescence search (internal to src/search).

#include <cassert>

#include "board/Board.h"
#include "search/SearchConstants.h"
#include "search/Worker.h"

// Captures a queen, or a pawn reaches (or is taken on) one of the enemy's three home ranks: such moves are
// never pruned.
inline bool isDangerousMove(Move move) {
    const int captured = moveCaptured(move);
    if (captured == WHITE_QUEEN || captured == BLACK_QUEEN) return true;
    const int piece = movePiece(move);
    const int toRow = moveToRow(move);
    if ((piece == WHITE_PAWN || captured == WHITE_PAWN) && toRow >= 7) return true;  // ranks 6..8
    if ((piece == BLACK_PAWN || captured == BLACK_PAWN) && toRow <= 4) return true;  // ranks 1..3
    return false;
}

// A pawn that just stepped to its seventh rank (extended at the horizon).
inline bool isPawnToSeventh(Move move) {
    const int piece = movePiece(move);
    return (piece == WHITE_PAWN && moveToRow(move) == 8) || (piece == BLACK_PAWN && moveToRow(move) == 3);
}

// A pawn move to the seventh or eighth rank (never reduced).
inline bool isPawnToLastTwoRanks(Move move) {
    const int piece = movePiece(move);
    return (piece == WHITE_PAWN && moveToRow(move) >= 8) || (piece == BLACK_PAWN && moveToRow(move) <= 3);
}

// lastMove recaptured on the square of the move before it, taking a piece of the same size, and either no other
// piece of the recapturing side bears on the square or the recapture took at least as much as the piece risked.
inline bool isRecapture(const Board& b, Move lastMove) {
    if (lastMove == NO_MOVE || !isCapture(lastMove) || b.ply < 4) return false;
    const Move before = b.moveHistory[b.ply - 2];
    if (before == NO_MOVE || !isCapture(before)) return false;
    const int row = moveToRow(lastMove);
    const int col = moveToCol(lastMove);
    if (moveToRow(before) != row || moveToCol(before) != col) return false;
    if (pieceUnits(moveCaptured(before)) != pieceUnits(moveCaptured(lastMove))) return false;
    // The side that made lastMove is the one not to move now.
    const int recapturerCount = b.sideToMove == WHITE ? b.blackAttacks[row][col] : b.whiteAttacks[row][col];
    return recapturerCount == 0 || pieceUnits(moveCaptured(lastMove)) >= pieceUnits(movePiece(lastMove));
}
