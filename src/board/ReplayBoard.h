#pragma once

#include <string_view>

#include "board/Move.h"
#include "board/MoveText.h"
#include "board/Types.h"

class Board;

// The position of a recorded game as far as reading its moves needs it: the grid (laid out as in
// Board.h), the kings, the side to move, the castling rights and the en-passant file. No attack tables,
// keys, material or histories, so a move costs a few square writes; a Board is about 700 KB and keeps
// all of those for the search and the evaluation.
//
// Reading SAN here gives exactly the move parseSan gives on a Board in the same position, check bit
// included: the first legal move in generation order that agrees with every field of the token. The
// candidates are found by looking back from the target square, put in generation order (en passant
// first, then by from square, promotions queen, rook, knight, bishop) and tried on the grid: a move is
// legal when its own king is not attacked afterwards.
class ReplayBoard {
public:
    ReplayBoard() { resetToInitial(); }
    // The position a Board holds (a Board set up from FEN included).
    explicit ReplayBoard(const Board& board);

    void resetToInitial();

    // The legal move `fields` name, or NO_MOVE. The position is left as it was.
    Move findSanMove(const SanFields& fields);
    // The same for a token: readSanFields, then findSanMove.
    Move readSan(std::string_view token);
    // Plays a move this board returned.
    void makeMove(Move move);

    int squares[12][12];
    Colour sideToMove = WHITE;
    int kingRow[2] = {0, 0}, kingCol[2] = {0, 0};  // by colour
    int castling = 0;      // CastlingRights index: white short 1, white long 2, black short 4, black long 8
    int epFile = 0;        // col of a pawn of the side not to move that has just advanced two squares, else 0
    bool inCheck = false;  // the side to move's king is attacked

private:
    bool attacked(int row, int col, Colour by) const;
    bool reaches(int r, int c, int kr, int kc) const;
    bool uncovers(int r, int c, int kr, int kc, Colour by) const;
    bool castleAllowed(bool kingSide) const;
    Move firstLegal(const Move* candidates, int count);
};
