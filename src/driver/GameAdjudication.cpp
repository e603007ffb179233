// Game adjudication and move input of the driver: the result lines and the moves from the interface.
#include "board/MoveText.h"
#include "driver/WBTolvar.h"

void WBTolvar::recordScore(float score) {
    lastScores[0] = lastScores[1];
    lastScores[1] = lastScores[2];
    lastScores[2] = score;
}

bool WBTolvar::checkGameEnd() {
    const char* line = gameEndLine();
    if (line == nullptr) return false;
    say(line);
    return true;
}

const char* WBTolvar::gameEndLine() {
    const int c = board().ply;

    // Step 1: mate and stalemate come first, so a position without moves is never called a draw by
    // repetition or material.
    if (board().generateMoves(moveList, MAX_MOVES) == 0) {
        if (board().isInCheck()) return board().sideToMove == WHITE ? "0-1 {Black mates}" : "1-0 {White mates}";
        return "1/2-1/2 {Stalemate}";
    }

    // Step 2: the same position with the same side on move twice before, back to the first move.
    const uint64_t key = board().keyHistory[c - 1];
    int repeats = 0;
    for (int i = c - 3; i >= 0; i -= 2)
        if (board().keyHistory[i] == key) ++repeats;
    if (repeats >= 2) return "1/2-1/2 {Draw by repetition}";

    // Step 3: three searches in a row far behind. The line names the colour the engine played in
    // those searches, so it never resigns in the opponent's name.
    if (settings.resign && engineSide != driver::Turn::Nobody && lastScores[0] < -settings.resignVal &&
        lastScores[1] < -settings.resignVal && lastScores[2] < -settings.resignVal) {
        return engineLastPlayedWhite ? "0-1 {White resigns}" : "1-0 {Black resigns}";
    }

    // Step 4. Neither side can mate any more. Only a dead position is claimed: with a minor piece each,
    // or two knights, a mate can still happen, and a referee that tests claims forfeits a false one.
    if (board().isDeadPosition()) return "1/2-1/2 {Draw. Insufficient material}";

    // Step 5: no pawn move and no capture in the last 100 plies. A set-up position brings its own half-move
    // clock, which counts the plies before it.
    const char* const fiftyMoveLine = "1/2-1/2 {Draw. 50-moves rule}";
    if (board().setupPly > 1) return board().halfmoveClock() >= driver::FIFTY_MOVE_PLIES ? fiftyMoveLine : nullptr;
    if (c >= driver::FIFTY_MOVE_MIN_PLY) {
        bool reversible = true;
        for (int i = c - 1; i >= c - driver::FIFTY_MOVE_PLIES; --i) {
            const Move m = board().moveHistory[i];
            const int piece = movePiece(m);
            if (piece == WHITE_PAWN || piece == BLACK_PAWN || isCapture(m)) {
                reversible = false;
                break;
            }
        }
        if (reversible) return fiftyMoveLine;
    }
    return nullptr;
}

Move WBTolvar::silentUserMove(const std::string& line, const int* list, int count) {
    CoordinateFields fields;
    if (readCoordinateFields(line, fields) != CoordinateError::NONE) return NO_MOVE;
    return findCoordinateMove(list, count, fields);
}

bool WBTolvar::parseUserMove(const std::string& line) {
    // Step 1. Lines too short for a move are refused without an echo.
    CoordinateFields fields;
    const CoordinateError error = readCoordinateFields(line, fields);
    if (error == CoordinateError::TOO_SHORT) return false;

    // Step 2. Every other line is echoed, then its first complaint printed.
    say(line);
    if (error == CoordinateError::BAD_FILE) {
        // Not a move: the line is refused and the engine goes on.
        say("Error in fileInt! command: " + currentLine);
        return false;
    }
    if (error == CoordinateError::BAD_RANK) {
        say("could not parse move: " + line);
        return false;
    }

    // Step 3. The first legal move that fits is made.
    const Move m = findCoordinateMove(board(), fields);
    if (m == NO_MOVE) return false;
    board().makeMove(m);
    return true;
}
