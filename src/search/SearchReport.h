#pragma once

#include <cstdint>

#include "board/Move.h"

class Board;

// Centipawn text value of a score as the front ends print it: a win (100 pawns or more) is 99999.
int centipawns(float score);

// What the search tells its front end while it runs. The search never prints: the xboard driver turns these
// reports into thinking lines, another front end into its own format. Reports arrive on the search thread.
struct SearchProgress {
    int depth = 0;            // the iteration
    int selDepth = 0;         // the deepest ply reached so far, quiescence included
    float score = 0.0f;       // pawns, from the view of the side to move at the root
    bool whiteAtRoot = true;  // the side to move at the root
    int64_t elapsedMs = 0;    // since the search started
    int64_t nodes = 0;        // full-width plus quiescence nodes
    int hashfull = 0;         // per mille of the table in use (iteration reports only)
    int line = 0;             // MultiPV: the line's rank from 1, best first; 0 when the search shows one line
    // The root position, on the search thread: a reporter may play the variation on it and take it back.
    Board* root = nullptr;
};

class SearchReporter {
public:
    virtual ~SearchReporter() = default;
    // An iteration ended, also one cut short by a stop (then the score is the last valid one). `pv` holds
    // the best root move's principal variation as the search collected it, `pvLength` moves.
    virtual void iterationEnded(const SearchProgress& progress, const Move* pv, int pvLength) = 0;
    // A root move other than the first became best: `move` is list entry `index` (0-based) of `count`.
    virtual void newBestMove(const SearchProgress& progress, Move move, int index, int count) = 0;
    // The time limit was cut, because the best move is a capture that kept its place.
    virtual void timeLimitChanged(int newLimitMs) = 0;
    // The search is over and hands back `move` (NO_MOVE when it has none).
    virtual void searchEnded(Move move) { (void)move; }
    // After the first second of a search: the root starts on its `number`-th move (from 1) of the iteration.
    virtual void rootMoveStarted(const SearchProgress& progress, Move move, int number) {
        (void)progress, (void)move, (void)number;
    }
    // About once a second while a search runs, so that a long one shows it is alive (hashfull filled in).
    virtual void stillSearching(const SearchProgress& progress) { (void)progress; }
};
