#pragma once

#include <memory>

#include "board/Move.h"
#include "search/SearchConstants.h"

// The 36 tuned ordering weights W0..W35 (lower order scores are searched first).
extern const float ORDERING_WEIGHTS[36];

// Centre-file bonus for pawn moves, by destination column (only columns 4..7 are read).
extern const float FILE_BONUS[10];

// Three moves per ply that recently caused a cut-off there. Slots start at 0 (no move) and are
// overwritten in turn; the same move may sit in two slots, which marks it as a repeated killer.
class KillerTable {
public:
    void add(int ply, Move move) {
        if (ply >= ORDERING_PLIES) return;
        slots[ply][next[ply]] = move;
        next[ply] = next[ply] == KILLER_SLOTS - 1 ? 0 : next[ply] + 1;
    }
    bool isKiller(int ply, Move move) const {
        if (ply >= ORDERING_PLIES) return false;
        return slots[ply][0] == move || slots[ply][1] == move || slots[ply][2] == move;
    }
    bool hasRepeated(int ply) const {
        if (ply >= ORDERING_PLIES) return false;
        const int* s = slots[ply];
        return s[1] == s[0] || s[2] == s[1] || s[2] == s[0];
    }
    Move repeated(int ply) const {
        if (ply >= ORDERING_PLIES) return NO_MOVE;
        const int* s = slots[ply];
        if (s[0] == s[1]) return s[0];
        if (s[2] == s[1]) return s[1];
        if (s[2] == s[0]) return s[0];
        return NO_MOVE;
    }

private:
    int slots[ORDERING_PLIES][KILLER_SLOTS] = {};
    int next[ORDERING_PLIES] = {};
};

// How often a (from, to) pair raised alpha or cut off at a ply, as a running average of rewards.
// Layout: [ply 0..19][from square 0..63][to square 0..63], square = (row - 2) * 8 + (col - 2).
class HistoryTable {
public:
    HistoryTable() : cells(new float[ORDERING_PLIES * 64 * 64]) { reset(); }
    HistoryTable(const HistoryTable&) = delete;
    HistoryTable& operator=(const HistoryTable&) = delete;

    float value(int ply, Move move) const { return ply < ORDERING_PLIES ? cells[index(ply, move)] : 0.0f; }
    void reward(int ply, float weight, Move move) {
        if (ply >= ORDERING_PLIES) return;
        const float w = weight < HISTORY_WEIGHT_CAP ? weight : HISTORY_WEIGHT_CAP;
        float& cell = cells[index(ply, move)];
        cell = cell * HISTORY_KEEP + w * HISTORY_GAIN;
    }
    void reset();

private:
    static int index(int ply, Move move) {
        const int from = (moveFromRow(move) - 2) * 8 + (moveFromCol(move) - 2);
        const int to = (moveToRow(move) - 2) * 8 + (moveToCol(move) - 2);
        return (ply * 64 + (from & 63)) * 64 + (to & 63);
    }
    std::unique_ptr<float[]> cells;
};

// Reward weight for the move at `index` of a node's list: max(0.568, 0.5 * index).
inline float historyWeight(int index) {
    const float w = HISTORY_REWARD_PER_INDEX * static_cast<float>(index);
    return w > HISTORY_MIN_REWARD ? w : HISTORY_MIN_REWARD;
}

// Sorts scores[0..count-1] ascending and moves `list` along. Moves with equal scores come out in the order
// this particular quicksort leaves them, which the search's node counts depend on: do not swap it for
// another sort.
void sortMoves(int count, int* list, float* scores);

// Centralisation terms for rook and queen moves by destination [row][col], rows and cols 2..9.
struct CentreTables {
    float rookCentre[10][10] = {};
    float queenCentre[10][10] = {};
    CentreTables();
};
