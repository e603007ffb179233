#include <cctype>

#include "board/Board.h"

namespace {
std::string squareText(int row, int col) {
    std::string s;
    s += static_cast<char>('a' + col - 2);
    s += std::to_string(row - 1);
    return s;
}
}  // namespace

std::string moveToText(Move move) {
    if (isCastle(move)) return moveToCol(move) == 8 ? "0-0" : "0-0-0";
    std::string s;
    const int piece = movePiece(move);
    if ((piece >> 1) != 1) s += pieceLetters[piece | 1];
    s += squareText(moveFromRow(move), moveFromCol(move));
    s += isCapture(move) ? "x" : "-";
    s += squareText(moveToRow(move), moveToCol(move));
    return s;
}

std::string moveToCoordinates(Move move) {
    if (isCastle(move)) return moveToCol(move) == 8 ? "O-O" : "O-O-O";
    std::string s = squareText(moveFromRow(move), moveFromCol(move)) + squareText(moveToRow(move), moveToCol(move));
    if (isPromotion(move)) s += pieceLetters[movePromotion(move)];
    return s;
}

Move findMove(Board& board, int piece, int fromRowHint, int fromColHint, int toRow, int toCol, bool isCastle_,
              const std::string& token) {
    // Step 1. The legal moves, in generation order; the first match wins.
    board.generateMoves(scratchMoveList, MAX_MOVES);
    for (int i = 0; scratchMoveList[i] != NO_MOVE; ++i) {
        const Move m = scratchMoveList[i];
        bool match;
        if (isCastle_) {
            // Step 2. "O-O-O" (longer than 3 characters) is the long castle.
            match = isCastle(m) && moveToCol(m) == (token.size() > 3 ? 4 : 8);
        } else if (piece == WHITE_PAWN || piece == BLACK_PAWN) {
            // Step 3. Pawn: a capture given by two files only, or a target square.
            if (toRow == 0)
                match = movePiece(m) == piece && moveToCol(m) == toCol && moveFromCol(m) == fromColHint;
            else
                match = movePiece(m) == piece && moveToRow(m) == toRow && moveToCol(m) == toCol;
        } else {
            // Step 4. Piece: target square plus the disambiguating hint, a from row taking precedence.
            match = movePiece(m) == piece && moveToRow(m) == toRow && moveToCol(m) == toCol;
            if (fromRowHint != 0)
                match = match && moveFromRow(m) == fromRowHint;
            else if (fromColHint != 0)
                match = match && moveFromCol(m) == fromColHint;
        }
        if (match) return m;
    }
    return NO_MOVE;
}

Move findMoveFromCoordinates(Board& board, const std::string& text) {
    if (text.size() != 4 && text.size() != 5) return NO_MOVE;
    const int fc = text[0] - 'a' + 2, fr = text[1] - '1' + 2, tc = text[2] - 'a' + 2, tr = text[3] - '1' + 2;
    for (int v : {fc, fr, tc, tr})
        if (v < 2 || v > 9) return NO_MOVE;
    // The promotion letter names a type: compare codes with the colour bit set.
    int promotionType = 0;
    if (text.size() == 5) {
        promotionType = pieceFromLetter(static_cast<char>(std::toupper(static_cast<unsigned char>(text[4]))));
        if (promotionType < BLACK_KNIGHT || promotionType > BLACK_QUEEN) return NO_MOVE;
    }
    int list[MAX_MOVES];
    board.generateMoves(list, MAX_MOVES);
    for (int i = 0; list[i] != NO_MOVE; ++i) {
        const Move m = list[i];
        if (moveFromRow(m) != fr || moveFromCol(m) != fc || moveToRow(m) != tr || moveToCol(m) != tc) continue;
        if (isPromotion(m) ? (movePromotion(m) | 1) == promotionType : promotionType == 0) return m;
    }
    return NO_MOVE;
}
