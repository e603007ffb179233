#pragma once

// A move is a packed 32-bit int; -1 means "no move" and ends a move list.
//
//   bit  31 30 | 29    | 28 | 27..24    | 23..20   | 19..16 | 15..12 | 11..8    | 7..4     | 3..0
//        0  0  | check | ep | promotion | captured | to col | to row | from col | from row | piece
//
// Rows and cols are grid coordinates 2..9 (see Board.h); piece codes are those of Board.h.
using Move = int;

constexpr Move NO_MOVE = -1;

// Room every move list must have: more than any legal position can produce, plus the terminating -1.
constexpr int MAX_MOVES = 300;

constexpr int MOVE_EN_PASSANT_BIT = 1 << 28;
constexpr int MOVE_CHECK_BIT = 1 << 29;

constexpr Move makeMoveCode(int fromRow, int fromCol, int toRow, int toCol, int piece, int captured) {
    return piece | (fromRow << 4) | (fromCol << 8) | (toRow << 12) | (toCol << 16) | (captured << 20);
}
constexpr Move makeMoveCode(int fromRow, int fromCol, int toRow, int toCol, int piece, int captured, int promotion) {
    return makeMoveCode(fromRow, fromCol, toRow, toCol, piece, captured) | (promotion << 24);
}
constexpr Move enPassantMove(bool whiteToMove, int fromCol, int toCol) {
    return whiteToMove ? makeMoveCode(6, fromCol, 7, toCol, 2, 3) | MOVE_EN_PASSANT_BIT
                       : makeMoveCode(5, fromCol, 4, toCol, 3, 2) | MOVE_EN_PASSANT_BIT;
}

constexpr int movePiece(Move m) { return m & 15; }
constexpr int moveFromRow(Move m) { return (m >> 4) & 15; }
constexpr int moveFromCol(Move m) { return (m >> 8) & 15; }
constexpr int moveToRow(Move m) { return (m >> 12) & 15; }
constexpr int moveToCol(Move m) { return (m >> 16) & 15; }
constexpr int moveCaptured(Move m) { return (m >> 20) & 15; }
constexpr int movePromotion(Move m) { return (m >> 24) & 15; }
constexpr bool isCapture(Move m) { return moveCaptured(m) > 0; }
constexpr bool isPromotion(Move m) { return movePromotion(m) > 0; }
constexpr bool isEnPassant(Move m) { return (m & MOVE_EN_PASSANT_BIT) != 0; }
constexpr bool givesCheckFlag(Move m) { return (m & MOVE_CHECK_BIT) != 0; }
constexpr Move withCheckFlag(Move m) { return m | MOVE_CHECK_BIT; }
constexpr bool isCastle(Move m) {
    return ((m & 14) >> 1) == 6 && moveFromCol(m) == 6 && (moveToCol(m) == 8 || moveToCol(m) == 4);
}

// Letter-table order: '.' for 0, lower case White, upper case Black; anything else is -1.
constexpr int pieceFromLetter(char c) {
    switch (c) {
        case '.':
            return 0;
        case 'p':
            return 2;
        case 'P':
            return 3;
        case 'n':
            return 4;
        case 'N':
            return 5;
        case 'b':
            return 6;
        case 'B':
            return 7;
        case 'r':
            return 8;
        case 'R':
            return 9;
        case 'q':
            return 10;
        case 'Q':
            return 11;
        case 'k':
            return 12;
        case 'K':
            return 13;
        default:
            return -1;
    }
}
