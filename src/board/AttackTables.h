#pragma once

// Internal to the board: how one piece adds its attacks to an attack-count table.

#include <cstring>

#include "board/Types.h"

// The attack rebuild runs after every move; the compiler otherwise declines to inline it.
#define TOLVAR_ALWAYS_INLINE inline __attribute__((always_inline))

// Steps as (row, col). Knight and king steps may land on the border (-1), which is never counted.
constexpr int knightSteps[8][2] = {{2, -1}, {2, 1}, {1, -2}, {1, 2}, {-2, -1}, {-2, 1}, {-1, -2}, {-1, 2}};
constexpr int kingSteps[8][2] = {{1, 0}, {1, 1}, {1, -1}, {0, 1}, {0, -1}, {-1, 0}, {-1, -1}, {-1, 1}};
// Queen rays: the four orthogonal ones first, then the four diagonal ones. A rook uses the first
// four, a bishop the last four.
constexpr int queenRays[8][2] = {{1, 0}, {-1, 0}, {0, -1}, {0, 1}, {1, -1}, {1, 1}, {-1, -1}, {-1, 1}};

// Per square (occupancy bit order): the squares a knight or a king there reaches, and, per queenRays
// direction, the squares from there to the edge.
struct StepMasks {
    uint64_t knight[64] = {};
    uint64_t king[64] = {};
    uint64_t ray[64][8] = {};
    uint64_t straightLines[64] = {};  // the four rook rays together
    uint64_t diagonalLines[64] = {};  // the four bishop rays together
    static constexpr uint64_t bitAt(int r, int c) {
        return r >= 0 && r < 8 && c >= 0 && c < 8 ? uint64_t{1} << (r * 8 + c) : 0;
    }
    constexpr StepMasks() {
        for (int sq = 0; sq < 64; ++sq) {
            const int row = sq / 8, col = sq % 8;
            for (int i = 0; i < 8; ++i) {
                knight[sq] |= bitAt(row + knightSteps[i][0], col + knightSteps[i][1]);
                king[sq] |= bitAt(row + kingSteps[i][0], col + kingSteps[i][1]);
            }
            for (int d = 0; d < 8; ++d)
                for (int r = row + queenRays[d][0], c = col + queenRays[d][1]; bitAt(r, c) != 0;
                     r += queenRays[d][0], c += queenRays[d][1])
                    ray[sq][d] |= bitAt(r, c);
            for (int d = 0; d < 8; ++d) (d < 4 ? straightLines : diagonalLines)[sq] |= ray[sq][d];
        }
    }
};
inline constexpr StepMasks stepMasks;

// Delta is +1 to add a piece's attacks and -1 to take them away again.
template <int Delta>
TOLVAR_ALWAYS_INLINE void applyRayAttacks(const int sq[12][12], AttackCount table[12][12], int r, int c, int dr,
                                          int dc) {
    r += dr;
    c += dc;
    while (sq[r][c] == 0) {
        table[r][c] += Delta;
        r += dr;
        c += dc;
    }
    table[r][c] += sq[r][c] > 0 ? Delta : 0;  // the piece that ends the ray, or 0 on the border
}

// A step off the board adds 0 to its border entry, which so stays 0: no branch on where the piece stands.
template <int Delta>
TOLVAR_ALWAYS_INLINE void applyStepAttack(const int sq[12][12], AttackCount table[12][12], int r, int c) {
    table[r][c] += sq[r][c] >= 0 ? Delta : 0;
}

// Adds (Delta +1) or removes (-1) the attacks of `piece` standing on (r, c). Own and enemy
// pieces' squares count; the border never does.
template <int Delta>
TOLVAR_ALWAYS_INLINE void applyPieceAttacks(const int sq[12][12], AttackCount table[12][12], int r, int c, int piece) {
    switch (typeOf(piece)) {
        case PAWN: {
            const int ar = colourOf(piece) == WHITE ? r + 1 : r - 1;
            applyStepAttack<Delta>(sq, table, ar, c - 1);
            applyStepAttack<Delta>(sq, table, ar, c + 1);
            break;
        }
        case KNIGHT:
            for (const auto& s : knightSteps) applyStepAttack<Delta>(sq, table, r + s[0], c + s[1]);
            break;
        case BISHOP:
            for (int d = 4; d < 8; ++d) applyRayAttacks<Delta>(sq, table, r, c, queenRays[d][0], queenRays[d][1]);
            break;
        case ROOK:
            for (int d = 0; d < 4; ++d) applyRayAttacks<Delta>(sq, table, r, c, queenRays[d][0], queenRays[d][1]);
            break;
        case QUEEN:
            for (int d = 0; d < 8; ++d) applyRayAttacks<Delta>(sq, table, r, c, queenRays[d][0], queenRays[d][1]);
            break;
        case KING:
            for (const auto& s : kingSteps) applyStepAttack<Delta>(sq, table, r + s[0], c + s[1]);
            break;
        default:
            break;
    }
}

// Bytes 0 or 1 by the bits of a byte: a row of eight squares' worth of counts to add at once.
struct ByteSpread {
    uint64_t of[256] = {};
    constexpr ByteSpread() {
        for (int bits = 0; bits < 256; ++bits)
            for (int i = 0; i < 8; ++i)
                if ((bits >> i) & 1) of[bits] |= uint64_t{1} << (8 * i);
    }
};
inline constexpr ByteSpread byteSpread;

// Rays of queenRays directions 0 (up), 3 (right), 4 and 5 (up the diagonals) run in rising bit order.
constexpr bool isRisingRay(int d) { return d == 0 || d == 3 || d == 4 || d == 5; }

// The nearest of the pieces `onRay` (not none) along direction d.
TOLVAR_ALWAYS_INLINE int nearestOnRay(int d, uint64_t onRay) {
    return isRisingRay(d) ? __builtin_ctzll(onRay) : 63 - __builtin_clzll(onRay);
}

// The squares a slider on `square` attacks along queenRays directions first .. last - 1, up to and including
// the first piece of `occupied` on each ray. A ray without a piece ends at the edge: a1 and h8 have no rays
// in the directions searched from them, so they serve as the stop of an empty ray.
TOLVAR_ALWAYS_INLINE uint64_t sliderAttacks(int square, uint64_t occupied, int first, int last) {
    uint64_t attacks = 0;
    for (int d = first; d < last; ++d) {
        const uint64_t ray = stepMasks.ray[square][d];
        const uint64_t blockers = ray & occupied;
        const int stop = nearestOnRay(d, blockers | (isRisingRay(d) ? uint64_t{1} << 63 : 1));
        attacks |= ray & ~stepMasks.ray[stop][d];
    }
    return attacks;
}

// Adds (Delta +1) or removes (-1) one attack on each square of `squares`, a row of eight counts at a time:
// a count never passes 16 and a removed attack was counted, so no byte carries into or borrows from the next.
template <int Delta>
TOLVAR_ALWAYS_INLINE void applyAttackMask(AttackCount table[12][12], uint64_t squares) {
    for (int k = 0; k < 8; ++k) {
        const uint64_t spread = byteSpread.of[(squares >> (8 * k)) & 0xFF];
        uint64_t row;
        std::memcpy(&row, &table[ROW_1 + k][COL_A], sizeof row);
        row = Delta > 0 ? row + spread : row - spread;
        std::memcpy(&table[ROW_1 + k][COL_A], &row, sizeof row);
    }
}

// applyPieceAttacks for the incremental update, where the occupancy is at hand: a slider's attacks come from
// the masks, without a walk along each ray.
template <int Delta>
TOLVAR_ALWAYS_INLINE void updatePieceAttacks(const int sq[12][12], AttackCount table[12][12], int r, int c, int piece,
                                             uint64_t occupied) {
    const int square = (r - ROW_1) * 8 + (c - COL_A);
    switch (typeOf(piece)) {
        case BISHOP:
            applyAttackMask<Delta>(table, sliderAttacks(square, occupied, 4, 8));
            break;
        case ROOK:
            applyAttackMask<Delta>(table, sliderAttacks(square, occupied, 0, 4));
            break;
        case QUEEN:
            applyAttackMask<Delta>(table, sliderAttacks(square, occupied, 0, 8));
            break;
        default:
            applyPieceAttacks<Delta>(sq, table, r, c, piece);
            break;
    }
}

TOLVAR_ALWAYS_INLINE void addPieceAttacks(const int sq[12][12], AttackCount table[12][12], int r, int c, int piece) {
    applyPieceAttacks<1>(sq, table, r, c, piece);
}

// Is (row, col) attacked by a slider of colour `by` along one of the queen rays, on the grid alone?
TOLVAR_ALWAYS_INLINE bool lineAttackedOnGrid(const int sq[12][12], int row, int col, Colour by) {
    const int bishop = makePiece(by, BISHOP);
    const int rook = makePiece(by, ROOK);
    const int queen = makePiece(by, QUEEN);
    for (int d = 0; d < 8; ++d) {
        const int dr = queenRays[d][0], dc = queenRays[d][1];
        int r = row + dr, c = col + dc;
        while (sq[r][c] == EMPTY) {
            r += dr;
            c += dc;
        }
        const int p = sq[r][c];
        if (p == queen || p == (d < 4 ? rook : bishop)) return true;
    }
    return false;
}

// Is (row, col) attacked by any piece of colour `by`, on the grid alone (whatever stands on the square)?
TOLVAR_ALWAYS_INLINE bool squareAttackedOnGrid(const int sq[12][12], int row, int col, Colour by) {
    const int pawnRow = by == WHITE ? row - 1 : row + 1;  // where an attacking pawn stands
    const int pawn = makePiece(by, PAWN), knight = makePiece(by, KNIGHT), king = makePiece(by, KING);
    if (sq[pawnRow][col - 1] == pawn || sq[pawnRow][col + 1] == pawn) return true;
    for (const auto& s : knightSteps)
        if (sq[row + s[0]][col + s[1]] == knight) return true;
    for (const auto& s : kingSteps)
        if (sq[row + s[0]][col + s[1]] == king) return true;
    return lineAttackedOnGrid(sq, row, col, by);
}

// Does `piece` slide along direction d of queenRays (0..3 orthogonal, 4..7 diagonal)?
TOLVAR_ALWAYS_INLINE bool slidesAlong(int piece, int d) {
    const PieceType type = typeOf(piece);
    return type == QUEEN || type == (d < 4 ? ROOK : BISHOP);
}
