#include "search/TimeManager.h"

int TimeManager::budget(const ClockState& clock, int boardPly, Colour sideToMove, float lastRootScore) {
    const int myTime = clock.myTime;
    const int opponentTime = clock.opponentTime;
    const int increment = clock.increment;
    int t;
    if (clock.movesToGo > 0) {
        // The interface counts the moves: a session of movesToGo moves that starts now with the clock as it is
        // (the session rule below at its first move).
        const int m = clock.movesToGo;
        const int left = m + 1;
        const int surplus = myTime - (myTime / m) * left;
        t = myTime / m + surplus / left;
    } else if (clock.movesPerSession > 0) {
        // Share the session's time evenly over the moves left in it, plus what the clock holds beyond that.
        const int m = clock.movesPerSession;
        const int p = sideToMove == WHITE ? boardPly : boardPly - 1;
        const int played = (p % (2 * m)) / 2;
        const int left = m + 1 - played;
        const int surplus = myTime - (clock.baseTime / m) * left;
        t = (clock.baseTime > myTime ? clock.baseTime : myTime) / m +
            surplus / (left > BUDGET_MIN_MOVES_LEFT ? left : BUDGET_MIN_MOVES_LEFT);
    } else {
        // A share of the clock by the game's phase, the reserve set aside first.
        const int usable = myTime > SUDDEN_DEATH_RESERVE_MS ? myTime - SUDDEN_DEATH_RESERVE_MS : 0;
        if (boardPly < BUDGET_OPENING_PLIES) {
            t = usable / BUDGET_OPENING_DIVISOR;
        } else if (boardPly < BUDGET_EARLY_PLIES) {
            t = usable / BUDGET_EARLY_DIVISOR;
        } else if (boardPly < BUDGET_MIDDLE_PLIES) {
            t = usable / BUDGET_MIDDLE_DIVISOR;
        } else {
            t = usable / BUDGET_LATE_DIVISOR;
        }
    }
    if (increment > 0 && myTime > increment + BUDGET_INCREMENT_RESERVE_MS) t += (increment / 3) * 2;
    // A lost-looking position with the opponent short of time: move fast and let the clock decide.
    if (increment == 0 && opponentTime < SHORT_OPPONENT_CLOCK_MS && lastRootScore < BUDGET_LOST_SCORE) {
        t = t / BUDGET_LOST_DIVISOR;
    }
    if (myTime - opponentTime > 0 && opponentTime > BUDGET_LEAD_MIN_OPPONENT_MS) {
        t += (myTime - opponentTime) / BUDGET_LEAD_DIVISOR;
    }
    return t;
}
