#pragma once

#include "Types.h"

// A move is a packed 32-bit int; -1 means "no move" and ends a move list.
//
//   bit  31 30 | 29    | 28 | 27..24    | 23..20   | 19..16 | 15..12 | 11..8    | 7..4     | 3..0
//        0  0  | check | ep | promotion | captured | to col | to row | from col | from row | piece
//
// Rows and cols are grid coordinates 2..9 (see Board.h); piece codes are those of Types.h.
//
// The check bit is set by legality testing alone, and only when a king is attacked in the position
// being generated for (in a legal position: the mover is in check). Then every move but a king's is
// tried on the board, and those that leave the enemy king attacked get the bit. So a checking move
// generated when not in check, and any king move, never carry it; a clear bit does not mean "no check".
using Move = int;

// The one value for "no move": no real move is 0 or negative. It also ends a move list.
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
constexpr Move enPassantMove(Colour mover, int fromCol, int toCol) {
    return mover == WHITE ? makeMoveCode(ROW_5, fromCol, ROW_6, toCol, WHITE_PAWN, BLACK_PAWN) | MOVE_EN_PASSANT_BIT
                          : makeMoveCode(ROW_4, fromCol, ROW_3, toCol, BLACK_PAWN, WHITE_PAWN) | MOVE_EN_PASSANT_BIT;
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
// One move whether or not it carries the check flag: moves from outside the generator (a book, an interface, the
// table) may lack it.
constexpr bool sameMove(Move a, Move b) { return (a & ~MOVE_CHECK_BIT) == (b & ~MOVE_CHECK_BIT); }
// The move of list[0..count-1] that is `move`, check flag aside, as the list has it; NO_MOVE when there is none.
inline Move findMove(const int* list, int count, Move move) {
    if (move == NO_MOVE) return NO_MOVE;
    for (int i = 0; i < count; i++)
        if (sameMove(list[i], move)) return list[i];
    return NO_MOVE;
}
constexpr bool isCastle(Move m) {
    return typeOf(movePiece(m)) == KING && moveFromCol(m) == KING_HOME_COL &&
           (moveToCol(m) == SHORT_CASTLE_KING_COL || moveToCol(m) == LONG_CASTLE_KING_COL);
}

// Letter-table order: '.' for 0, lower case White, upper case Black; anything else is -1.
constexpr int pieceFromLetter(char c) {
    switch (c) {
        case '.':
            return EMPTY;
        case 'p':
            return WHITE_PAWN;
        case 'P':
            return BLACK_PAWN;
        case 'n':
            return WHITE_KNIGHT;
        case 'N':
            return BLACK_KNIGHT;
        case 'b':
            return WHITE_BISHOP;
        case 'B':
            return BLACK_BISHOP;
        case 'r':
            return WHITE_ROOK;
        case 'R':
            return BLACK_ROOK;
        case 'q':
            return WHITE_QUEEN;
        case 'Q':
            return BLACK_QUEEN;
        case 'k':
            return WHITE_KING;
        case 'K':
            return BLACK_KING;
        default:
            return -1;
    }
}
