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
};

// Owns a search's time: the budget a move may take, the moment the search started, and the changes the root
// makes to the limit as the iterations go.
class TimeManager {
public:
    // Budget of one move in integer milliseconds. `boardPly` and `sideToMove` are the root position's;
    // `lastRootScore` is the previous search's score (a lost-looking position moves faster).
    static int budget(const ClockState& clock, int boardPly, Colour sideToMove, float lastRootScore);

    // Called by the search thread as it starts. `started` tells a front end that waits to change the limit that
    // this start can no longer overwrite its change.
    void start(int limitMs) {
        limitMs_ = limitMs;
        startMs = nowMs();
        started = true;
    }
    int64_t elapsed() const { return nowMs() - startMs; }
    int limit() const { return limitMs_; }
    bool expired() const { return elapsed() > limitMs_; }

    // A front end may set a new limit while the search runs (a ponder hit puts a search without limit on the
    // clock); the limit counts from the start of the search all the same. Call it only once `started` is set.
    void setLimit(int limitMs) { limitMs_ = limitMs; }

    // A best move that keeps changing earns a quarter more time. Compare-and-swap, so a limit the front end set
    // meanwhile is never lost to an extension of the old one.
    void extend() {
        int old = limitMs_;
        limitMs_.compare_exchange_strong(old, static_cast<int>((static_cast<int64_t>(old) * 5) / 4));
    }
    // A settled capture: spend a third less of what is left. Returns the new limit.
    int cutForSettledMove(int64_t elapsedMs) {
        int old = limitMs_;
        const int cut = static_cast<int>(old - (old - elapsedMs) / 3);
        limitMs_.compare_exchange_strong(old, cut);
        return limitMs_;
    }

    // Cleared by a front end before it starts a search whose limit it may change; raised by start().
    std::atomic<bool> started{false};

private:
    std::atomic<int> limitMs_{NO_TIME_LIMIT};
    int64_t startMs = 0;  // written before the front end reads `started`
};
