#pragma once

#include <cstdint>
#include <limits>

#include "board/Board.h"
#include "board/Move.h"

// The search's fixed numbers, with their role. Scores are floats in pawns from the side to move's view.

// A won position; a lost one is its negative. There is no mate distance.
constexpr float MATE_SCORE = std::numeric_limits<float>::max();

// Rows of the per-ply move lists and ordering scores; deeper nodes just evaluate.
constexpr int MAX_SEARCH_PLY = 80;
constexpr int LAST_SEARCH_PLY = MAX_SEARCH_PLY - 1;  // "ply > 79" ends a line; also the deepest iteration
constexpr int MOVE_LIST_LENGTH = MAX_MOVES;
// A board at this ply cannot take another move (its histories are full): such a node is scored statically.
constexpr int LAST_MOVABLE_PLY = MAX_PLY - 2;

// Time limit meaning "none"; also the initial timeLimit.
constexpr int NO_TIME_LIMIT = 2147483647;
// The clock and the stop flag are looked at only when the node count is a multiple of this.
constexpr int STOP_CHECK_INTERVAL = 1024;
// First iteration of the deepening.
constexpr int FIRST_ITERATION_DEPTH = 2;

// Table-entry bounds (stored in 8 bits).
constexpr int BOUND_EMPTY = -1;
constexpr int BOUND_UPPER = 0;  // true score <= stored score
constexpr int BOUND_LOWER = 1;  // true score >= stored score
constexpr int BOUND_EXACT = 2;

// Depth stored with a checkmate: deeper than any search can ask for.
constexpr int MATE_STORE_DEPTH = 79;
// Depth of quiescence results in the main table; narrowed to 8 bits it becomes -15, which no
// full-width depth test accepts.
constexpr int QUIESCE_STORE_DEPTH = -9999;

// Main table size exponent n (2^(n+1) buckets): the `hashsize` setting when in range, else the default.
constexpr int HASH_EXPONENT_MIN = 10;
constexpr int HASH_EXPONENT_MAX = 32;
constexpr int HASH_EXPONENT_DEFAULT = 17;
// Direct-mapped table of shallow quiescence results.
constexpr int QUIESCE_TABLE_SIZE = 8192;

// Null move.
constexpr float NULL_MOVE_CAPTURE_MARGIN = 1.0f;   // after a capture: materialDiff - 1.0 > beta
constexpr float NULL_MOVE_MATERIAL_MARGIN = 2.0f;  // materialDiff + 2.0 > beta
constexpr float NULL_MOVE_MIN_MATERIAL = 11.0f;    // own material must exceed this (zugzwang guard)
constexpr float NULL_WINDOW_WIDTH = 0.001f;        // the null move's window (beta - 0.001, beta)
constexpr float PVS_WINDOW_WIDTH = 0.0001f;        // the scout window (a, a + 0.0001)

// Razor and futility.
constexpr float RAZOR_MARGIN = 13.0f;
constexpr float RAZOR_OPPONENT_MATERIAL = 16.0f;
constexpr float FUTILITY_EVAL_MARGIN = 2.0f;
constexpr float EXT_FUTILITY_EXTRA = 5.0f;
constexpr float NO_FUTILITY = 1000.0f;

// Late-move reductions.
constexpr int LMR_FIRST_MOVE = 5;               // indices 0..4 are never reduced
constexpr int ROOT_LMR_FIRST_MOVE_RAISED = 13;  // at the root once a move has raised alpha
constexpr float LMR_HISTORY_THRESHOLD = 0.213f;

// Castling score of a line, White-positive.
constexpr float CASTLING_STEP = 0.5f;

// Quiescence: delta pruning margin over the stand-pat value.
constexpr float DELTA_MARGIN = 2.0f;

// History and killers.
constexpr int ORDERING_PLIES = 20;  // plies 20 and beyond have no killers and no history
constexpr int KILLER_SLOTS = 3;
constexpr float HISTORY_INITIAL = 0.213f;
constexpr float HISTORY_KEEP = 0.8818f;
constexpr float HISTORY_GAIN = 0.1182f;
constexpr float HISTORY_WEIGHT_CAP = 17.9f;
constexpr float HISTORY_MIN_REWARD = 0.568f;
constexpr float HISTORY_REWARD_PER_INDEX = 0.5f;

// pieceUnits: 1 pawn, 3 knight or bishop, 5 rook, 9 queen, 0 king or none; by piece code.
constexpr int pieceUnits(int piece) {
    switch ((piece >> 1) & 7) {
        case 1:
            return 1;
        case 2:
            return 3;
        case 3:
            return 3;
        case 4:
            return 5;
        case 5:
            return 9;
        default:
            return 0;
    }
}
constexpr bool isPawn(int piece) { return piece == 2 || piece == 3; }
