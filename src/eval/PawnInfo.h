#pragma once

#include <cstdint>

class Board;

// Per-file pawn analysis of the current position plus the one-entry cache of the pawn-structure score.
// Files are indexed f = 0..7 (a..h, board col = f + 2). The search's move ordering reads the counts and
// passed flags, but only while cachedPawnKey equals the board's currentPawnKey().
//
// The initial state is the analysis of a board without pawns with score 0.0 under key 0, which is
// also the pawn key of such a board, so a cache hit on key 0 before any analysis is still correct.
struct PawnInfo {
    int whitePawnCount[8] = {};
    int blackPawnCount[8] = {};
    int whiteFrontRow[8] = {};                        // highest row of a white pawn on the file, 0 if none
    int blackFrontRow[8] = {9, 9, 9, 9, 9, 9, 9, 9};  // lowest row of a black pawn on the file, 9 if none
    bool whitePassed[8] = {};                         // the file's leading pawn counts as passed
    bool blackPassed[8] = {};
    int whitePawnTotal = 0;
    int blackPawnTotal = 0;
    uint64_t cachedPawnKey = 0;
    float cachedPawnScore = 0.0f;

    // Rebuilds the per-file arrays and the totals from the board; leaves the cache fields alone.
    void analysePawns(const Board& board);
};
