#pragma once

#include <cstdint>
#include <memory>

class Board;

// Per-file analysis of the pawns of a position. Files are indexed f = 0..7 (a..h, board col = f + 2).
struct PawnFiles {
    int whitePawnCount[8] = {};
    int blackPawnCount[8] = {};
    int whiteFrontRow[8] = {};                        // highest row of a white pawn on the file, 0 if none
    int blackFrontRow[8] = {9, 9, 9, 9, 9, 9, 9, 9};  // lowest row of a black pawn on the file, 9 if none
    bool whitePassed[8] = {};                         // the file's leading pawn counts as passed
    bool blackPassed[8] = {};
    int whitePawnTotal = 0;
    int blackPawnTotal = 0;
    unsigned passedFiles = 0;  // bit f set when either colour has a passer on file f

    // Rebuilds everything from the board.
    void analysePawns(const Board& board);
};

// The analysis of the current position plus the one-entry cache of the pawn-structure score. The search's
// move ordering reads the counts and passed flags, but only while cachedPawnKey equals the board's
// currentPawnKey().
//
// The initial state is the analysis of a board without pawns with score 0.0 under key 0, which is
// also the pawn key of such a board, so a cache hit on key 0 before any analysis is still correct.
struct PawnInfo : PawnFiles {
    uint64_t cachedPawnKey = 0;
    float cachedPawnScore = 0.0f;
};

// Pawn structures seen before, so that a change of structure in the one-entry cache costs a copy instead of an
// analysis when the structure comes back. An entry is found by the pawns themselves, not by a key, so it is
// never another structure's. The structure score also depends on the game phase and is kept with the phase
// it was computed for. Allocated once, by the constructor.
class PawnTable {
public:
    struct Entry {
        uint64_t whitePawns = 0, blackPawns = ~uint64_t{0};  // no position has pawns on every square
        PawnFiles files;                                     // the analysis of those pawns
        float phase = 0.0f;
        float score = 0.0f;
        bool scored = false;  // score holds the structure score at `phase`
    };

    PawnTable();
    // The entry holding the board's pawns and their analysis: found, or taken over and analysed now.
    Entry& lookUp(const Board& board, uint64_t pawnKey);

private:
    static constexpr int size = 1024;
    std::unique_ptr<Entry[]> entries;
};
