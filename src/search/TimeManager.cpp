#include "search/TimeManager.h"

#include <algorithm>
#include <cstdint>

int TimeManager::budget(const ClockState& clock, int boardPly, Colour sideToMove, float lastRootScore) {
    // Reckoned in 64 bits: an interface may send any 32-bit clock ("level 1 35791 0", a negative "otim", "go wtime
    // 2147483647 movestogo 1"), and the sums and products below would overflow 32 bits. Where they do not, the
    // result is exactly the 32-bit one; the budget is then brought back into the int range.
    const int64_t myTime = clock.myTime;
    const int64_t opponentTime = clock.opponentTime;
    const int64_t increment = clock.increment;
    const int64_t baseTime = clock.baseTime;
    int64_t t;
    if (clock.movesToGo > 0) {
        // The interface counts the moves: a session of movesToGo moves that starts now with the clock as it is
        // (the session rule below at its first move).
        const int64_t m = clock.movesToGo;
        const int64_t left = m + 1;
        const int64_t surplus = myTime - (myTime / m) * left;
        t = myTime / m + surplus / left;
    } else if (clock.movesPerSession > 0) {
        // Share the session's time evenly over the moves left in it, plus what the clock holds beyond that.
        const int64_t m = clock.movesPerSession;
        const int64_t p = sideToMove == WHITE ? boardPly : boardPly - 1;
        const int64_t played = (p % (2 * m)) / 2;
        const int64_t left = m + 1 - played;
        const int64_t surplus = myTime - (baseTime / m) * left;
        t = (baseTime > myTime ? baseTime : myTime) / m +
            surplus / (left > BUDGET_MIN_MOVES_LEFT ? left : BUDGET_MIN_MOVES_LEFT);
    } else {
        // A share of the clock by the game's phase, the reserve set aside first.
        const int64_t usable = myTime > SUDDEN_DEATH_RESERVE_MS ? myTime - SUDDEN_DEATH_RESERVE_MS : 0;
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
    return static_cast<int>(std::clamp<int64_t>(t, INT32_MIN, INT32_MAX));
}
