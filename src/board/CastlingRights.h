#pragma once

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
