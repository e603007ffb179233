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

// Owns a search's time: the moment the search started, the optimum (the budget a move should take, which the
// root lengthens or shortens as the iterations go) and the maximum (the hard cap nothing goes beyond). The
// optimum never exceeds the maximum. The search tests both itself, at its stop tests and between iterations.
// The limits may also be set from another thread while the search runs (a ponder search that becomes a timed
// one), so they are atomic; relaxed order is enough for a deadline that is read again every few thousand nodes.
class TimeManager {
public:
    // Budget of one move in integer milliseconds. `boardPly` and `sideToMove` are the root position's;
    // `lastRootScore` is the previous search's score (a lost-looking position moves faster).
    static int budget(const ClockState& clock, int boardPly, Colour sideToMove, float lastRootScore);

    // Starts the clock, by the owner of the search before any worker runs. `ceilingMs` bounds every extension of
    // the optimum (none by default).
    void start(int limitMs, int ceilingMs = NO_TIME_LIMIT) {
        startMs.store(nowMs(), std::memory_order_relaxed);
        setLimit(limitMs, ceilingMs);
    }
    // Callable from another thread while the search runs (a ponder hit puts a search without limit on the
    // clock); elapsed time still counts from start().
    void setLimit(int limitMs, int ceilingMs = NO_TIME_LIMIT) {
        ceilingMs_.store(ceilingMs, std::memory_order_relaxed);
        limitMs_.store(limitMs < ceilingMs ? limitMs : ceilingMs, std::memory_order_relaxed);
    }
    int64_t elapsed() const { return nowMs() - startMs.load(std::memory_order_relaxed); }
    int optimum() const { return limitMs_.load(std::memory_order_relaxed); }
    int maximum() const { return ceilingMs_.load(std::memory_order_relaxed); }
    bool expired() const { return elapsed() > optimum(); }

    // A best move that keeps changing earns a quarter more time, up to the maximum. Compare-and-swap, so a limit
    // set meanwhile from another thread is never lost to an extension of the old one.
    void extend() {
        int old = optimum();
        const int64_t longer = (static_cast<int64_t>(old) * 5) / 4;
        const int ceiling = maximum();
        limitMs_.compare_exchange_strong(old, static_cast<int>(longer < ceiling ? longer : ceiling));
    }
    // A settled capture: spend a third less of what is left. Returns the optimum now in force.
    int cutForSettledMove(int64_t elapsedMs) {
        int old = optimum();
        const int cut = static_cast<int>(old - (old - elapsedMs) / 3);
        limitMs_.compare_exchange_strong(old, cut);
        return optimum();
    }

private:
    std::atomic<int> limitMs_{NO_TIME_LIMIT};
    std::atomic<int> ceilingMs_{NO_TIME_LIMIT};
    std::atomic<int64_t> startMs{0};
};
