#pragma once

#include <memory>
#include <string>

#include "board/Board.h"
#include "board/MoveText.h"
#include "common/Settings.h"
#include "search/SharedState.h"
#include "search/Worker.h"

// A board set from FEN, on the heap (a Board is large). An empty FEN gives a new Board: the start position
// at ply 1 (a FEN set-up starts at a later ply).
inline std::unique_ptr<Board> boardFromFen(const std::string& fen) {
    auto b = std::make_unique<Board>();
    if (!fen.empty()) b->setFromFen(fen);
    return b;
}

// Settings for tests: defaults, no book, no thinking output, a small table.
inline Settings quietSettings() {
    Settings s = Settings::defaults();
    s.useBook = false;
    s.postThinking = false;
    s.hashsize = 12;
    return s;
}

// A worker with its shared state, its board set from FEN, prepared as searchRoot would prepare it, in an
// iteration of depth 10, for calling alphaBeta and quiesce directly. `board` is the worker's own board.
struct SearchFixture {
    Settings settings;
    std::unique_ptr<SharedState> shared;
    std::unique_ptr<Worker> search;
    Board* board;
    Move lastMove = NO_MOVE;  // the move that led to the node under test

    explicit SearchFixture(const std::string& fen, Settings s = quietSettings())
        : settings(s),
          shared(std::make_unique<SharedState>(settings)),
          search(std::make_unique<Worker>(*shared)),
          board(&search->rootBoard()) {
        if (!fen.empty()) board->setFromFen(fen);
        shared->time.start(NO_TIME_LIMIT);
        search->startSearch();
        search->rootSide = board->sideToMove;
        search->rootDepth = 10;
    }
    // A whole search of the fixture's board as the engine runs one: the clock starts with the limit.
    Move searchRoot(int timeLimitMs, int maxDepth) {
        shared->time.start(timeLimitMs);
        return search->searchRoot(maxDepth);
    }
    // The stack entry of a node at `ply`, reached by lastMove as its parent would have entered it.
    SearchStack* nodeAt(int ply, bool parentInCheck = false, bool afterNullMove = false, bool belowNullMove = false) {
        SearchStack* ss = search->stackAt(ply);
        ss->lastMove = lastMove;
        ss->parentInCheck = parentInCheck;
        ss->afterNullMove = afterNullMove;
        ss->belowNullMove = belowNullMove;
        ss->castlingBonusAtEntry = 0.0f;
        return ss;
    }
};
