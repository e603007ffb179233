#pragma once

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

    void start(int limitMs) {
        limitMs_ = limitMs;
        startMs = nowMs();
    }
    int64_t elapsed() const { return nowMs() - startMs; }
    int limit() const { return limitMs_; }
    bool expired() const { return elapsed() > limitMs_; }

    // A best move that keeps changing earns a quarter more time.
    void extend() { limitMs_ = static_cast<int>((static_cast<int64_t>(limitMs_) * 5) / 4); }
    // A settled capture: spend a third less of what is left. Returns the new limit.
    int cutForSettledMove(int64_t elapsedMs) {
        limitMs_ = static_cast<int>(limitMs_ - (limitMs_ - elapsedMs) / 3);
        return limitMs_;
    }

private:
    int limitMs_ = NO_TIME_LIMIT;
    int64_t startMs = 0;
};
