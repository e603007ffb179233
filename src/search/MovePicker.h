#pragma once

#include <memory>

#include "board/Move.h"
#include "search/SearchConstants.h"
#include "search/SearchStack.h"

class Worker;
class Board;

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

// Reward weight for the move at `index` of a node's list: max(0.568, 0.5 * index). Later moves that still
// cut off earn more: they were ordered badly.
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

// The moves of a full-width node (the root included), one at a time, in search order.
//
// Stage 1, the stored moves: the table's move and second move are tried before anything is generated,
// since they often cut off and save the generation. Stage 2: every legal move, ordered, with the stored
// ones kept in front so that nothing is searched twice. In check there is no stage 1.
//
// Ordering may find a refutation before anything is searched: a child the table already shows to be bad
// enough for the opponent (an enhanced transposition cut-off). next() then returns NO_MOVE and
// refutation() names the move.
class MovePicker {
public:
    MovePicker(Worker& search, SearchStack* ss, Move ttMove, Move ttSecond, bool inCheck, float beta, int depth);

    // The next move to search, or NO_MOVE when the list is done or a refutation was found.
    Move next();
    Move refutation() const { return refuting; }
    bool inStoredStage() const { return storedStage; }
    int count() const { return listCount; }  // moves in the list so far (stage 1: the stored ones)
    int index() const { return current; }    // list index of the move next() returned last
    // The move next() will return, when it is already in the list (else NO_MOVE): its child can be fetched
    // from the table while the current move's subtree is searched.
    Move peek() const { return refuting == NO_MOVE && current + 1 < listCount ? list[current + 1] : NO_MOVE; }
    // The node may search shallower (razoring) before stage 2 orders with the depth.
    void setDepth(int d) { depth = d; }

    // Order score of one move (lower is searched first), after the table moves.
    static float score(const Worker& search, const SearchStack* ss, Move move, bool pawnDataValid);
    // Orders list[0..count-1]; returns a move whose child the table shows to refute the node (the list is then
    // left partly scored), else NO_MOVE.
    static Move orderMoves(Worker& search, const SearchStack* ss, float beta, int depth, int* list, int count);
    // Orders a quiescence list by the capture and promotion terms only.
    static void orderCaptures(Worker& search, const SearchStack* ss, int* list, int count);
    // The stored-move stage: the table's first move and, when it differs and fits the board, its second.
    // Returns how many were put in the list; 0 when the first move is not a real move of this position.
    static int loadStoredMoves(const Board& board, int* list, Move first, Move second);

private:
    void generateAll();

    Worker& search;
    const SearchStack* ss;
    int* list;
    int listCount = 0;
    int current = -1;
    bool storedStage = false;
    float beta;
    int depth;
    Move refuting = NO_MOVE;
};
