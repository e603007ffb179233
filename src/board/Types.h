#pragma once

// The board's vocabulary: colours, piece types and piece codes, and the names of the grid's rows,
// cols and castling squares. Board.h draws the grid itself.

#include <cstdint>

// How many pieces of one colour attack a square (at most 16). A byte keeps the two tables a move copies small.
using AttackCount = std::int8_t;

// A colour is also the low bit of a piece code and the index of per-colour arrays.
enum Colour : int { WHITE = 0, BLACK = 1 };

constexpr Colour opposite(Colour c) { return static_cast<Colour>(c ^ 1); }

// Piece types in the order of their codes; a code holds the type above the colour bit.
enum PieceType : int { NO_PIECE_TYPE = 0, PAWN = 1, KNIGHT = 2, BISHOP = 3, ROOK = 4, QUEEN = 5, KING = 6 };

// Piece codes: type * 2 + colour; 0 empty, -1 the border round the playing area.
//
//   code   2  3   4  5   6  7   8  9   10 11   12 13     (even White, odd Black)
//          pawn   knight bishop rook   queen   king
//
//   bit    3 2 1 | 0
//          type  | colour
enum PieceCode : int {
    BORDER = -1,
    EMPTY = 0,
    WHITE_PAWN = 2,
    BLACK_PAWN = 3,
    WHITE_KNIGHT = 4,
    BLACK_KNIGHT = 5,
    WHITE_BISHOP = 6,
    BLACK_BISHOP = 7,
    WHITE_ROOK = 8,
    BLACK_ROOK = 9,
    WHITE_QUEEN = 10,
    BLACK_QUEEN = 11,
    WHITE_KING = 12,
    BLACK_KING = 13,
};

// Meaningful for piece codes 2..13 only: the border and the empty square have no type or colour.
constexpr PieceType typeOf(int piece) { return static_cast<PieceType>(piece >> 1); }
constexpr Colour colourOf(int piece) { return static_cast<Colour>(piece & 1); }
constexpr int makePiece(Colour colour, PieceType type) { return type * 2 + colour; }

constexpr bool isWhitePiece(int p) { return p > 0 && colourOf(p) == WHITE; }
constexpr bool isBlackPiece(int p) { return p > 0 && colourOf(p) == BLACK; }

// Grid coordinates of the playing area: row = rank + 1, col = file + 2 (see the drawing in Board.h).
constexpr int ROW_1 = 2, ROW_2 = 3, ROW_3 = 4, ROW_4 = 5, ROW_5 = 6, ROW_6 = 7, ROW_7 = 8, ROW_8 = 9;
constexpr int COL_A = 2, COL_B = 3, COL_C = 4, COL_D = 5, COL_E = 6, COL_F = 7, COL_G = 8, COL_H = 9;

// Castling is the king's move of two cols from its home square; the rook jumps over it.
//
//   col      A  B  C  D  E  F  G  H
//   short                K  r  k  R      K king home, k king to, R rook from, r rook to
//   long     R     k  r  K
constexpr int KING_HOME_COL = COL_E;
constexpr int SHORT_CASTLE_KING_COL = COL_G, SHORT_CASTLE_ROOK_FROM = COL_H, SHORT_CASTLE_ROOK_TO = COL_F;
constexpr int LONG_CASTLE_KING_COL = COL_C, LONG_CASTLE_ROOK_FROM = COL_A, LONG_CASTLE_ROOK_TO = COL_D;

// The back rank of a colour: where its king and rooks start and where the enemy's pawns promote.
constexpr int homeRow(Colour c) { return c == WHITE ? ROW_1 : ROW_8; }
