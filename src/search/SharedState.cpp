/*
 * Builds the state every search thread shares from the settings, and sets the draw contempt from
 * the clocks and the material on the board.
 */
#include "search/SharedState.h"

SharedState::SharedState(const Settings& s, const MessageSink& sink)
    : settings(s), messages(sink), tt(s.hashsize, SIZE_MAX, sink) {
    contempt = baseContempt = s.contempt;
    if (s.useBook) book = openBook(s.bookFile);
}

void SharedState::updateContempt(const ClockState& clock, const Board& b) {
    // Only in sudden death; otherwise contempt keeps its previous value unless the endgame rule
    // below halves it.
    if (clock.increment == 0 && clock.movesPerSession == 0) {
        if (clock.opponentTime < SHORT_OPPONENT_CLOCK_MS) {
            contempt = baseContempt * SHORT_CLOCK_CONTEMPT_FACTOR;
        } else if (clock.opponentTime < LOW_OPPONENT_CLOCK_MS) {
            contempt = baseContempt * LOW_CLOCK_CONTEMPT_FACTOR;
        } else {
            contempt = baseContempt;
        }
    }
    // Runs after the clock rules and overrides them.
    if (clock.opponentTime > LOW_OPPONENT_CLOCK_MS && b.whiteMaterial + b.blackMaterial < ENDGAME_CONTEMPT_MATERIAL) {
        contempt = baseContempt / ENDGAME_CONTEMPT_DIVISOR;
    }
}
