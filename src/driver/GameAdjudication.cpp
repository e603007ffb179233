// Game adjudication and move input of the driver: the result lines and the moves from the interface.
#include <cctype>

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
    const int c = board.ply;

    // Step 1: mate and stalemate come first, so a position without moves is never called a draw by
    // repetition or material.
    if (board.generateMoves(moveList, MAX_MOVES) == 0) {
        if (board.isInCheck()) return board.whiteToMove ? "0-1 {Black mates}" : "1-0 {White mates}";
        return "1/2-1/2 {Stalemate}";
    }

    // Step 2: the same position with the same side on move twice before, back to the first move.
    const uint64_t key = board.keyHistory[c - 1];
    int repeats = 0;
    for (int i = c - 3; i >= 0; i -= 2)
        if (board.keyHistory[i] == key) ++repeats;
    if (repeats >= 2) return "1/2-1/2 {Draw by repetition}";

    // Step 3: three searches in a row far behind. The line names the colour the engine played in
    // those searches, so it never resigns in the opponent's name.
    if (settings.resign && engineSide != driver::Turn::Nobody && lastScores[0] < -settings.resignVal &&
        lastScores[1] < -settings.resignVal && lastScores[2] < -settings.resignVal) {
        return engineLastPlayedWhite ? "0-1 {White resigns}" : "1-0 {Black resigns}";
    }

    // Step 4. Neither side can mate any more.
    if (board.isInsufficientMaterial()) return "1/2-1/2 {Draw. Insufficient material}";

    // Step 5: no pawn move and no capture in the last 100 plies. A set-up position brings its own half-move
    // clock, which counts the plies before it.
    const char* const fiftyMoveLine = "1/2-1/2 {Draw. 50-moves rule}";
    if (board.setupPly > 1) return board.halfmoveClock() >= driver::FIFTY_MOVE_PLIES ? fiftyMoveLine : nullptr;
    if (c >= driver::FIFTY_MOVE_MIN_PLY) {
        bool reversible = true;
        for (int i = c - 1; i >= c - driver::FIFTY_MOVE_PLIES; --i) {
            const Move m = board.moveHistory[i];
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

namespace {
// Step 5 of move input: the first listed move with these squares and, if a letter was given, this promotion type.
Move firstMatch(const int* list, int count, int fromRow, int fromCol, int toRow, int toCol, int promotionLetter) {
    for (int i = 0; i < count; ++i) {
        const Move m = list[i];
        if (moveFromRow(m) != fromRow || moveFromCol(m) != fromCol || moveToRow(m) != toRow || moveToCol(m) != toCol)
            continue;
        if (promotionLetter != 0 && (movePromotion(m) | 1) != promotionLetter) continue;
        return m;
    }
    return NO_MOVE;
}

int promotionLetterOf(const std::string& line) {
    // A promotion letter only on a line of exactly five characters.
    if (line.size() != 5) return 0;
    return pieceFromLetter(static_cast<char>(std::toupper(static_cast<unsigned char>(line[4]))));
}
}  // namespace

Move WBTolvar::silentUserMove(const std::string& line, const int* list, int count) {
    if (line.size() < 4) return NO_MOVE;
    auto file = [](char ch) { return ch >= 'a' && ch <= 'h' ? ch - 'a' + 2 : -1; };
    auto digit = [](char ch) { return ch >= '0' && ch <= '9' ? ch - '0' : -1; };
    if (file(line[0]) < 0 || digit(line[1]) < 0 || file(line[2]) < 0 || digit(line[3]) < 0) return NO_MOVE;
    return firstMatch(list, count, digit(line[1]) + 1, file(line[0]), digit(line[3]) + 1, file(line[2]),
                      promotionLetterOf(line));
}

int WBTolvar::fileInt(char file) {
    if (file >= 'a' && file <= 'h') return file - 'a' + 2;
    // Not a move: the caller refuses the line and the engine goes on.
    say("Error in fileInt! command: " + currentLine);
    return -1;
}

bool WBTolvar::parseUserMove(const std::string& line) {
    // Steps 1 and 2. Too short for a move; otherwise the line is echoed before it is read.
    if (line.size() < 4) return false;
    say(line);

    // Step 3, in this order: a bad file letter in the third place shows only after the first two.
    auto digit = [](char ch) { return ch >= '0' && ch <= '9' ? ch - '0' : -1; };
    const int fromCol = fileInt(line[0]);
    if (fromCol < 0) return false;
    if (digit(line[1]) < 0) {
        say("could not parse move: " + line);
        return false;
    }
    const int fromRow = digit(line[1]) + 1;
    const int toCol = fileInt(line[2]);
    if (toCol < 0) return false;
    if (digit(line[3]) < 0) {
        say("could not parse move: " + line);
        return false;
    }
    const int toRow = digit(line[3]) + 1;

    // Steps 4 to 6: the first legal move with these squares (and this promotion type) is made.
    const int count = board.generateMoves(moveList, MAX_MOVES);
    const Move m = firstMatch(moveList, count, fromRow, fromCol, toRow, toCol, promotionLetterOf(line));
    if (m == NO_MOVE) return false;
    board.makeMove(m);
    return true;
}
