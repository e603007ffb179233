/*
 * Defines the sixteen shared CastlingRights values, one per 4-bit mask, and a test that each right
 * claimed still has its king and rook on their home squares. forIndex returns an element of one
 * fixed array, so equal masks give the same object and pointers can be compared.
 */
#include "board/CastlingRights.h"

#include <stdexcept>

#include "board/Types.h"

namespace {
constexpr CastlingRights makeRights(int mask) {
    // Bit 1 is White short, 2 White long, 4 Black short, 8 Black long. Example: mask 5 holds White
    // short and Black short.
    return CastlingRights{(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0, mask};
}

// The only 16 instances; constant-initialised, so they exist before any Board is built.
constexpr CastlingRights allRights[16] = {
    makeRights(0),  makeRights(1),  makeRights(2),  makeRights(3),  makeRights(4),  makeRights(5),
    makeRights(6),  makeRights(7),  makeRights(8),  makeRights(9),  makeRights(10), makeRights(11),
    makeRights(12), makeRights(13), makeRights(14), makeRights(15),
};
}  // namespace

const CastlingRights& CastlingRights::forIndex(int mask) {
    // Any mask outside 0..15 throws rather than reading past the array.
    if (mask < 0 || mask > 15) throw std::out_of_range("castling rights mask outside 0..15");
    return allRights[mask];
}

bool castlingPiecesInPlace(const int squares[12][12], bool whiteShort, bool whiteLong, bool blackShort,
                           bool blackLong) {
    // True when the colour's king is on KING_HOME_COL and a rook of that colour on rookCol, both
    // on its home row.
    auto inPlace = [&](Colour colour, int rookCol) {
        const int row = homeRow(colour);
        return squares[row][KING_HOME_COL] == makePiece(colour, KING) &&
               squares[row][rookCol] == makePiece(colour, ROOK);
    };
    return (!whiteShort || inPlace(WHITE, SHORT_CASTLE_ROOK_FROM)) &&
           (!whiteLong || inPlace(WHITE, LONG_CASTLE_ROOK_FROM)) &&
           (!blackShort || inPlace(BLACK, SHORT_CASTLE_ROOK_FROM)) &&
           (!blackLong || inPlace(BLACK, LONG_CASTLE_ROOK_FROM));
}
