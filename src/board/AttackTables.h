#pragma once

// Internal to the board: how one piece adds its attacks to an attack-count table.

// Steps as (row, col). Knight and king steps may land on the border (-1), which is never counted.
constexpr int knightSteps[8][2] = {{2, -1}, {2, 1}, {1, -2}, {1, 2}, {-2, -1}, {-2, 1}, {-1, -2}, {-1, 2}};
constexpr int kingSteps[8][2] = {{1, 0}, {1, 1}, {1, -1}, {0, 1}, {0, -1}, {-1, 0}, {-1, -1}, {-1, 1}};
// Queen rays: the four orthogonal ones first, then the four diagonal ones. A rook uses the first
// four, a bishop the last four.
constexpr int queenRays[8][2] = {{1, 0}, {-1, 0}, {0, -1}, {0, 1}, {1, -1}, {1, 1}, {-1, -1}, {-1, 1}};

inline void addRayAttacks(const int sq[12][12], int table[12][12], int r, int c, int dr, int dc) {
    r += dr;
    c += dc;
    while (sq[r][c] == 0) {
        ++table[r][c];
        r += dr;
        c += dc;
    }
    if (sq[r][c] > 0) ++table[r][c];
}

inline void addStepAttack(const int sq[12][12], int table[12][12], int r, int c) {
    if (sq[r][c] >= 0) ++table[r][c];
}

// Adds the attacks of `piece` standing on (r, c) to `table`. Own and enemy pieces' squares count.
inline void addPieceAttacks(const int sq[12][12], int table[12][12], int r, int c, int piece) {
    switch (piece >> 1) {
    case 1: {
        const int ar = (piece & 1) == 0 ? r + 1 : r - 1;
        addStepAttack(sq, table, ar, c - 1);
        addStepAttack(sq, table, ar, c + 1);
        break;
    }
    case 2:
        for (const auto& s : knightSteps) addStepAttack(sq, table, r + s[0], c + s[1]);
        break;
    case 3:
        for (int d = 4; d < 8; ++d) addRayAttacks(sq, table, r, c, queenRays[d][0], queenRays[d][1]);
        break;
    case 4:
        for (int d = 0; d < 4; ++d) addRayAttacks(sq, table, r, c, queenRays[d][0], queenRays[d][1]);
        break;
    case 5:
        for (int d = 0; d < 8; ++d) addRayAttacks(sq, table, r, c, queenRays[d][0], queenRays[d][1]);
        break;
    case 6:
        for (const auto& s : kingSteps) addStepAttack(sq, table, r + s[0], c + s[1]);
        break;
    default:
        break;
    }
}
