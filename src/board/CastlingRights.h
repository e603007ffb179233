#pragma once

#include "board/Types.h"

// One of exactly 16 shared, immutable records; histories point at them, so two rights
// can be compared by address. `index` is the mask whiteShort | whiteLong<<1 | blackShort<<2 | blackLong<<3.
struct CastlingRights {
    bool whiteShort;
    bool whiteLong;
    bool blackShort;
    bool blackLong;
    int index;

    // The shared record for a mask 0..15.
    static const CastlingRights& forIndex(int mask);
    static const CastlingRights& forFlags(bool whiteShort, bool whiteLong, bool blackShort, bool blackLong) {
        return forIndex((whiteShort ? 1 : 0) | (whiteLong ? 2 : 0) | (blackShort ? 4 : 0) | (blackLong ? 8 : 0));
    }
};

// True when every right given has its king and rook on their home squares of `squares` (a board grid);
// generation relies on that instead of looking again.
bool castlingPiecesInPlace(const int squares[12][12], bool whiteShort, bool whiteLong, bool blackShort, bool blackLong);

// The rights that survive a move, by the squares it leaves and reaches: index & kept[from] & kept[to].
// A king leaving its home square ends both of its rights; a move from or to a rook's corner ends that
// rook's right (with the right still held, the rook stands there, so this is the rook moving or being
// taken). Every other square keeps all four.
struct CastlingMasks {
    int kept[12][12];
    constexpr CastlingMasks() : kept() {
        for (auto& row : kept)
            for (int& mask : row) mask = 15;
        kept[ROW_1][KING_HOME_COL] = 15 & ~(1 | 2);
        kept[ROW_1][SHORT_CASTLE_ROOK_FROM] = 15 & ~1;
        kept[ROW_1][LONG_CASTLE_ROOK_FROM] = 15 & ~2;
        kept[ROW_8][KING_HOME_COL] = 15 & ~(4 | 8);
        kept[ROW_8][SHORT_CASTLE_ROOK_FROM] = 15 & ~4;
        kept[ROW_8][LONG_CASTLE_ROOK_FROM] = 15 & ~8;
    }
    int after(int rights, int fromRow, int fromCol, int toRow, int toCol) const {
        return rights & kept[fromRow][fromCol] & kept[toRow][toCol];
    }
};
inline constexpr CastlingMasks castlingMasks{};
