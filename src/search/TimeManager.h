#pragma once

#include <atomic>
#include <cstdint>

#include "common/Clock.h"
#include "search/SearchConstants.h"

// The clocks as the interface last reported them, in milliseconds (movesPerSession is a move count, 0 for
// none).
struct ClockState {
    int myTime = 0;
    int opponentTime = 0;
    int movesPerSession = 0;
    int baseTime = 0;
    int increment = 0;
    // Moves until the next time control when the interface counts them itself (0: it does not). It replaces
    // the session arithmetic of movesPerSession: the session is taken to start now with the clock as it is.
    int movesToGo = 0;
};

// Owns a search's time: the budget a move may take, the moment the search started, and the changes the root
// makes to the limit as the iterations go. The limit may also be set from the front end's thread while the
// search runs (a ponder search that becomes a timed one), so it is atomic; relaxed order is enough for a
// deadline that is read again every few thousand nodes.
class TimeManager {
public:
    // Budget of one move in integer milliseconds. `boardPly` and `sideToMove` are the root position's;
    // `lastRootScore` is the previous search's score (a lost-looking position moves faster).
    static int budget(const ClockState& clock, int boardPly, Colour sideToMove, float lastRootScore);

    // Called by the search thread as it starts. `ceilingMs` bounds every extension of the limit (the front end's
    // hard cap; none by default). `started` tells a front end that waits to change the limit that this start can
    // no longer overwrite its change.
    void start(int limitMs, int ceilingMs = NO_TIME_LIMIT) {
        setLimit(limitMs, ceilingMs);
        startMs = nowMs();
        started = true;
    }
    // Callable from another thread while the search runs (a ponder hit puts a search without limit on the
    // clock; call it once `started` is set); elapsed time still counts from start().
    void setLimit(int limitMs, int ceilingMs = NO_TIME_LIMIT) {
        ceilingMs_.store(ceilingMs, std::memory_order_relaxed);
        limitMs_.store(limitMs < ceilingMs ? limitMs : ceilingMs, std::memory_order_relaxed);
    }
    int64_t elapsed() const { return nowMs() - startMs; }
    int limit() const { return limitMs_.load(std::memory_order_relaxed); }
    bool expired() const { return elapsed() > limit(); }

    // A best move that keeps changing earns a quarter more time, up to the ceiling. Compare-and-swap, so a limit
    // the front end set meanwhile is never lost to an extension of the old one.
    void extend() {
        int old = limit();
        const int64_t longer = (static_cast<int64_t>(old) * 5) / 4;
        const int ceiling = ceilingMs_.load(std::memory_order_relaxed);
        limitMs_.compare_exchange_strong(old, static_cast<int>(longer < ceiling ? longer : ceiling));
    }
    // A settled capture: spend a third less of what is left. Returns the limit now in force.
    int cutForSettledMove(int64_t elapsedMs) {
        int old = limit();
        const int cut = static_cast<int>(old - (old - elapsedMs) / 3);
        limitMs_.compare_exchange_strong(old, cut);
        return limit();
    }

    // Cleared by a front end before it starts a search whose limit it may change; raised by start().
    std::atomic<bool> started{false};

private:
    std::atomic<int> limitMs_{NO_TIME_LIMIT};
    std::atomic<int> ceilingMs_{NO_TIME_LIMIT};
    int64_t startMs = 0;  // written before the front end reads `started`
};
