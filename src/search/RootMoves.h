#pragma once

#include "board/Move.h"
#include "search/SearchConstants.h"

// A line of moves from some node: a principal variation as the search collects it. A node's line can be at
// most as long as the plies left below it, the checks at the last ply included.
struct PvLine {
    int length = 0;
    Move moves[MAX_SEARCH_PLY + 2];
};

// One legal move of the root with what the search last learnt of it.
struct RootMove {
    Move move = NO_MOVE;
    float score = -MATE_SCORE;  // the score with which it last became best; -MATE_SCORE until then
    int depth = 0;              // the iteration of that score, 0 for none
    PvLine pv;                  // the move itself first
    bool excluded = false;      // left out of this search (searchmoves, exclude)
    bool taken = false;         // the best move of an earlier line of this iteration (MultiPV)
};

// The root's legal moves, in generation order. The root searches them in its own order (the table's moves,
// then the move ordering), which finds each move here by its value.
struct RootMoves {
    RootMove moves[MAX_MOVES];
    int count = 0;

    void clear() { count = 0; }
    void add(Move move) {
        RootMove& r = moves[count++];
        r.move = move;
        r.score = -MATE_SCORE;
        r.depth = 0;
        r.pv.length = 0;
        r.excluded = false;
        r.taken = false;
    }
    RootMove* find(Move move) {
        for (int i = 0; i < count; i++)
            if (moves[i].move == move) return &moves[i];
        return nullptr;
    }
    const RootMove* find(Move move) const { return const_cast<RootMoves*>(this)->find(move); }
    // Whether a line of the iteration may search this move.
    bool searchable(Move move) {
        const RootMove* r = find(move);
        return r != nullptr && !r->excluded && !r->taken;
    }
};
