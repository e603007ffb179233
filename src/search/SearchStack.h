#pragma once

#include "board/Move.h"
#include "search/SearchConstants.h"

// Three moves that recently caused a cut-off at one ply. Slots are overwritten in turn; the same move may sit
// in two slots, which marks it as a repeated killer. Empty slots hold NO_MOVE, which no list move equals.
struct Killers {
    Move slots[KILLER_SLOTS] = {NO_MOVE, NO_MOVE, NO_MOVE};
    int next = 0;

    void add(Move move) {
        slots[next] = move;
        next = next == KILLER_SLOTS - 1 ? 0 : next + 1;
    }
    bool contains(Move move) const { return slots[0] == move || slots[1] == move || slots[2] == move; }
    bool hasRepeated() const { return slots[1] == slots[0] || slots[2] == slots[1] || slots[2] == slots[0]; }
    Move repeated() const {
        if (slots[0] == slots[1]) return slots[0];
        if (slots[2] == slots[1]) return slots[1];
        if (slots[2] == slots[0]) return slots[0];
        return NO_MOVE;
    }
};

// One entry per ply of the running line, root at ply 0. The parent fills in how the node was reached
// (lastMove .. castlingBonusAtEntry) before it searches the child; the killers belong to the ply and
// outlive searches. The quiescence search at the horizon shares its full-width node's entry.
struct SearchStack {
    int ply = 0;
    // The move that led here. A null move is no move: below one, this is the last move on the board.
    Move lastMove = NO_MOVE;
    bool parentInCheck = false;
    bool afterNullMove = false;  // the parent passed: no second null move in a row
    bool belowNullMove = false;  // a null move lies on the line: repetitions prove nothing there
    float castlingBonusAtEntry = 0.0f;
    Killers killers;  // read and written only below ORDERING_PLIES
};
