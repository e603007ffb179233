// Game adjudication and move input of the driver: the result lines and the moves from the interface.
#include "driver/WBTolvar.h"

#include <cctype>

void WBTolvar::recordScore(float score) {
    lastScores[0] = lastScores[1];
    lastScores[1] = lastScores[2];
    lastScores[2] = score;
}

bool WBTolvar::checkGameEnd() {
    const int c = board.ply;

    // Step 1: mate and stalemate come first, so a position without moves is never called a draw by
    // repetition or material.
    if (board.generateMoves(moveList, MAX_MOVES) == 0) {
        if (board.isInCheck())
            say(board.whiteToMove ? "0-1 {Black mates}" : "1-0 {White mates}");
        else
            say("1/2-1/2 {Stalemate}");
        return true;
    }

    // Step 2: the same position with the same side on move twice before, back to the first move.
    const uint64_t key = board.keyHistory[c - 1];
    int repeats = 0;
    for (int i = c - 3; i >= 0; i -= 2)
        if (board.keyHistory[i] == key) ++repeats;
    if (repeats >= 2) {
        say("1/2-1/2 {Draw by repetition}");
        return true;
    }

    // Step 3: three searches in a row far behind. The line names the colour the engine played in
    // those searches, so it never resigns in the opponent's name.
    if (settings.resign && engineSide != driver::Turn::Nobody && lastScores[0] < -settings.resignVal &&
        lastScores[1] < -settings.resignVal && lastScores[2] < -settings.resignVal) {
        say(engineLastPlayedWhite ? "0-1 {White resigns}" : "1-0 {Black resigns}");
        return true;
    }

    // Step 4. Neither side can mate any more.
    if (board.isInsufficientMaterial()) {
        say("1/2-1/2 {Draw. Insufficient material}");
        return true;
    }

    // Step 5: no pawn move and no capture in the last 100 plies.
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
        if (reversible) {
            say("1/2-1/2 {Draw. 50-moves rule}");
            return true;
        }
    }
    return false;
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

    // Step 4: a promotion letter only on a line of exactly five characters.
    int promotionLetter = 0;
    if (line.size() == 5)
        promotionLetter = pieceFromLetter(static_cast<char>(std::toupper(static_cast<unsigned char>(line[4]))));

    // Steps 5 and 6: the first legal move with these squares (and this promotion type) is made.
    const int count = board.generateMoves(moveList, MAX_MOVES);
    for (int i = 0; i < count; ++i) {
        const Move m = moveList[i];
        if (moveFromRow(m) != fromRow || moveFromCol(m) != fromCol || moveToRow(m) != toRow || moveToCol(m) != toCol)
            continue;
        if (promotionLetter != 0 && (movePromotion(m) | 1) != promotionLetter) continue;
        board.makeMove(m);
        return true;
    }
    return false;
}
