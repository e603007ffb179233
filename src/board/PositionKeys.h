#pragma once

#include <cstdint>

#include "board/Types.h"

// Zobrist constants. They are fixed in the source, never generated at run time:
// opening-book files store position keys and are only usable with these exact values.
struct PositionKeys {
    static const uint64_t pieceSquareKeys[12][64];  // [pieceKeyIndex][ (row-2)*8 + (col-2) ]
    static const uint64_t castlingKeys[16];         // by CastlingRights::index
    static const uint64_t enPassantKeys[10];        // by epFileHistory value (col 2..9; 0 and 1 unused)
    static const uint64_t sideKey;                  // included when White is to move
};

// White pieces map to type - 1 (0..5), Black pieces to type + 5 (6..11).
constexpr int pieceKeyIndex(int piece) { return colourOf(piece) == WHITE ? typeOf(piece) - 1 : typeOf(piece) + 5; }
constexpr int squareIndex64(int row, int col) { return (row - ROW_1) * 8 + (col - COL_A); }
