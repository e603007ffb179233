#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "board/Board.h"
#include "book/Book.h"
#include "common/Messages.h"
#include "common/Settings.h"
#include "search/SearchConstants.h"
#include "search/TimeManager.h"
#include "search/TranspositionTable.h"

// What every search thread of the engine shares: the settings, the transposition table, the book, the clock,
// the stop flag and the draw score. One object, owned by whoever runs the searches (the Engine, or a test);
// the workers hold a reference to it.
//
// While a search runs, only `stop`, `nodes`, the time manager's limits and the table change, and all are atomic.
// Everything else is written between searches.
struct SharedState {
    // `messages` receives the lines the table and the evaluation have for the user (none: standard output).
    explicit SharedState(const Settings& settings, const MessageSink& messages = MessageSink());
    SharedState(const SharedState&) = delete;
    SharedState& operator=(const SharedState&) = delete;

    // Contempt for the clocks: in sudden death a short opponent clock makes a draw less welcome, and with
    // little material left and time on the opponent's clock a draw is easier to accept.
    void updateContempt(const ClockState& clock, const Board& rootBoard);

    const Settings& settings;
    MessageSink messages;
    TranspositionTable tt;
    std::unique_ptr<Book> book;  // only when useBook is on
    TimeManager time;
    // Raised by whoever owns the search to end it, or by a worker whose time or node limit is reached. Cleared
    // only by the owner, before it starts a search, so a stop can never be lost to a search not yet begun.
    std::atomic<bool> stop{false};
    // Full-width plus quiescence nodes after which the search stops (checked where the clock is read).
    int64_t nodeLimit = INT64_MAX;
    // Nodes of all workers of the running search, each counted in at its stop tests and reports. The owner clears it
    // before the search starts.
    std::atomic<int64_t> nodes{0};
    // A bound on the nodes of every search whatever the limits say: a harness that drives a whole front end
    // (tests/fuzz) keeps its searches tiny with it. None by default.
    int64_t nodeCeiling = INT64_MAX;
    float contempt = 0.0f;
    float baseContempt = 0.0f;
    // Lines the main worker searches in each iteration, each with its own best move (1: the plain search).
    int multiPV = 1;
    // The root moves the search may choose from; empty: all of them.
    std::vector<Move> searchMoves;
};
