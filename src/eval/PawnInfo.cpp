#include "eval/PawnInfo.h"

#include "board/Board.h"

void PawnInfo::analysePawns(const Board& board) {
    for (int f = 0; f < 8; ++f) {
        whitePawnCount[f] = 0;
        blackPawnCount[f] = 0;
        whiteFrontRow[f] = 0;
        blackFrontRow[f] = 9;
        whitePassed[f] = false;
        blackPassed[f] = false;
    }
    whitePawnTotal = 0;
    blackPawnTotal = 0;
    // Only occupied squares can hold a pawn.
    for (uint64_t occupied = board.occupancy(WHITE) | board.occupancy(BLACK); occupied != 0; occupied &= occupied - 1) {
        const int square = __builtin_ctzll(occupied);
        const int row = ROW_1 + (square >> 3), f = square & 7;
        const int piece = board.squares[row][COL_A + f];
        if (piece == WHITE_PAWN) {
            if (row > whiteFrontRow[f]) whiteFrontRow[f] = row;
            ++whitePawnCount[f];
            ++whitePawnTotal;
        } else if (piece == BLACK_PAWN) {
            if (row < blackFrontRow[f]) blackFrontRow[f] = row;
            ++blackPawnCount[f];
            ++blackPawnTotal;
        }
    }
    // Only the leading pawns are compared: a pawn beside the file stops a passer only through the
    // most advanced enemy pawn of its file.
    for (int f = 0; f < 8; ++f) {
        bool white = whitePawnCount[f] > 0 && blackPawnCount[f] == 0;
        bool black = blackPawnCount[f] > 0 && whitePawnCount[f] == 0;
        for (int g = f - 1; g <= f + 1; g += 2) {
            if (g < 0 || g > 7) continue;
            if (!(blackPawnCount[g] == 0 || whiteFrontRow[f] >= blackFrontRow[g])) white = false;
            if (!(whitePawnCount[g] == 0 || whiteFrontRow[g] >= blackFrontRow[f])) black = false;
        }
        whitePassed[f] = white;
        blackPassed[f] = black;
    }
}
