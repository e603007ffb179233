#include "eval/PawnInfo.h"

#include "board/Board.h"

void PawnFiles::analysePawns(const Board& board) {
    const uint64_t whitePawns = board.pieces(WHITE, PAWN), blackPawns = board.pieces(BLACK, PAWN);
    // A file's squares are one bit per byte, so multiplying by the file mask gathers their count in the top byte.
    constexpr uint64_t fileA = 0x0101010101010101ULL;
    whitePawnTotal = 0;
    blackPawnTotal = 0;
    for (int f = 0; f < 8; ++f) {
        const uint64_t w = (whitePawns >> f) & fileA, b = (blackPawns >> f) & fileA;
        whitePawnCount[f] = static_cast<int>((w * fileA) >> 56);
        blackPawnCount[f] = static_cast<int>((b * fileA) >> 56);
        whiteFrontRow[f] = w != 0 ? ROW_1 + ((63 - __builtin_clzll(w)) >> 3) : 0;
        blackFrontRow[f] = b != 0 ? ROW_1 + (__builtin_ctzll(b) >> 3) : 9;
        whitePawnTotal += whitePawnCount[f];
        blackPawnTotal += blackPawnCount[f];
    }
    passedFiles = 0;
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
        if (white || black) passedFiles |= 1u << f;
    }
}

PawnTable::PawnTable() : entries(new Entry[size]) {}

PawnTable::Entry& PawnTable::lookUp(const Board& board, uint64_t pawnKey) {
    const uint64_t white = board.pieces(WHITE, PAWN), black = board.pieces(BLACK, PAWN);
    Entry& e = entries[pawnKey & (size - 1)];
    if (e.whitePawns != white || e.blackPawns != black) {
        e.whitePawns = white;
        e.blackPawns = black;
        e.files.analysePawns(board);
        e.scored = false;
    }
    return e;
}
