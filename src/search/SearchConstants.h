#pragma once

#include <cstdint>
#include <limits>

#include "board/Board.h"
#include "board/Move.h"

// Every number of the search, named by its role, in one place. Scores are floats in pawns from the side to
// move's view. The values are tuned together: change one and the bench signature moves.

// ---------------------------------------------------------------------------------------------------------
// Scores, plies and table layout
// ---------------------------------------------------------------------------------------------------------

// A won position; a lost one is its negative. There is no mate distance.
constexpr float MATE_SCORE = std::numeric_limits<float>::max();

// Rows of the per-ply move lists and ordering scores; deeper nodes just evaluate.
constexpr int MAX_SEARCH_PLY = 80;
constexpr int LAST_SEARCH_PLY = MAX_SEARCH_PLY - 1;  // "ply > 79" ends a line; also the deepest iteration
constexpr int MOVE_LIST_LENGTH = MAX_MOVES;
// A board at this ply cannot take another move (its histories are full): such a node is scored statically.
constexpr int LAST_MOVABLE_PLY = MAX_PLY - 2;

// Time limit meaning "none".
constexpr int NO_TIME_LIMIT = 2147483647;
// The clock and the stop flag are read once the node count has passed each multiple of this.
constexpr int STOP_CHECK_INTERVAL = 1024;
// A search reports the root move it starts on, and that it is still going, only after this long, and then
// the latter once per this interval.
constexpr int PROGRESS_REPORT_MS = 1000;
// Lines a search may show at once (MultiPV).
constexpr int MAX_MULTI_PV = 64;
// Helper threads skip iterations so that they search ahead of each other rather than the same tree: helper k
// (from 1) uses pattern (k - 1) mod 20 and skips depth d when (d + root ply + phase) / size is odd.
constexpr int HELPER_SKIP_PATTERNS = 20;
constexpr int HELPER_SKIP_SIZE[HELPER_SKIP_PATTERNS] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
constexpr int HELPER_SKIP_PHASE[HELPER_SKIP_PATTERNS] = {0, 1, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 6, 7};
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

// The book is asked only while the game is young (board ply below this).
constexpr int BOOK_PLY_LIMIT = 32;

// ---------------------------------------------------------------------------------------------------------
// Full-width search
// ---------------------------------------------------------------------------------------------------------

// Check and recapture extensions start below this ply, so the first plies keep their width.
constexpr int EXTENSION_MIN_PLY = 3;
// A forced reply is extended while the node is shallower than this many iterations' depth.
constexpr int SINGLE_REPLY_PLY_FACTOR = 3;

// Null move: pass and search reduced; a fail-high proves the position needs no more work.
constexpr int NULL_MOVE_MIN_PLY = 2;
constexpr int NULL_MOVE_CHECK_EXTENDED_MAX_DEPTH = 4;  // no null move here after a check at this depth or less
constexpr int NULL_MOVE_DEEP_DEPTH = 6;                // from this depth on the larger reduction applies
constexpr int NULL_MOVE_REDUCTION = 3;
constexpr int NULL_MOVE_REDUCTION_DEEP = 4;
constexpr float NULL_MOVE_CAPTURE_MARGIN = 1.0f;   // after a capture: materialDiff - 1.0 > beta
constexpr float NULL_MOVE_MATERIAL_MARGIN = 2.0f;  // materialDiff + 2.0 > beta
constexpr float NULL_MOVE_MIN_MATERIAL = 11.0f;    // own material must exceed this (zugzwang guard)
constexpr float NULL_WINDOW_WIDTH = 0.001f;        // the null move's window (beta - 0.001, beta)
constexpr float PVS_WINDOW_WIDTH = 0.0001f;        // the scout window (a, a + 0.0001)

// Razor: far behind in a rich position at this depth, search one ply less.
constexpr int RAZOR_DEPTH = 3;
constexpr float RAZOR_MARGIN = 13.0f;
constexpr float RAZOR_OPPONENT_MATERIAL = 16.0f;

// Futility pruning one (and, extended, two) plies from the horizon, once the iteration is deep enough.
constexpr int FUTILITY_MAX_DEPTH = 2;
constexpr int FUTILITY_MIN_ITERATION = 4;
constexpr float FUTILITY_EVAL_MARGIN = 2.0f;
constexpr float EXT_FUTILITY_EXTRA = 5.0f;
constexpr float NO_FUTILITY = 1000.0f;

// Late-move reductions.
constexpr int LMR_MIN_DEPTH = 3;
constexpr int LMR_FIRST_MOVE = 5;               // indices 0..4 are never reduced
constexpr int ROOT_LMR_FIRST_MOVE_RAISED = 13;  // at the root once a move has raised alpha
constexpr int LMR_REDUCTION = 2;
constexpr int LMR_DEEP_DEPTH = 5;  // from this depth on, a move with a poor history is reduced more
constexpr int LMR_REDUCTION_DEEP = 3;
constexpr float LMR_HISTORY_THRESHOLD = 0.213f;

// Castling score of a line, White-positive.
constexpr float CASTLING_STEP = 0.5f;

// ---------------------------------------------------------------------------------------------------------
// Quiescence
// ---------------------------------------------------------------------------------------------------------

// Delta pruning margin over the stand-pat value.
constexpr float DELTA_MARGIN = 2.0f;
// Cut-offs of the first two quiescence plies (0 and -1) with more than this many moves go to the main
// table; other cut-offs down to ply -2 go to the quiescence table.
constexpr int QUIESCE_MAIN_TABLE_LAST_PLY = -1;
constexpr int QUIESCE_BUSY_NODE_MOVES = 2;
constexpr int QUIESCE_TABLE_LAST_PLY = -2;

// ---------------------------------------------------------------------------------------------------------
// Move ordering (lower order scores are searched first)
// ---------------------------------------------------------------------------------------------------------

constexpr int ORDERING_PLIES = 20;  // plies 20 and beyond have no killers and no history
constexpr int KILLER_SLOTS = 3;
constexpr float HISTORY_INITIAL = 0.213f;
constexpr float HISTORY_KEEP = 0.8818f;
constexpr float HISTORY_GAIN = 0.1182f;
constexpr float HISTORY_WEIGHT_CAP = 17.9f;
constexpr float HISTORY_MIN_REWARD = 0.568f;
constexpr float HISTORY_REWARD_PER_INDEX = 0.5f;
constexpr float HISTORY_SCALE = 2.36f;

constexpr float HASH_MOVE_SCORE = -100.0f;
constexpr float HASH_SECOND_SCORE = -90.0f;
constexpr float KILLER_BONUS = 0.5f;
constexpr float CASTLE_BONUS = 0.25f;
constexpr float KING_CENTRE_SCALE = 0.75f;
constexpr float KING_ENDGAME_MATERIAL = 27.0f;
constexpr float KING_MOVE_EARLY = 1.0f;  // a king move while the board's ply is below 30
constexpr float KING_MOVE_LATE = 0.1f;
constexpr int KING_MOVE_EARLY_PLIES = 30;
constexpr float SUPPORTED_DESTINATION_BONUS = 0.05f;

// The tuned ordering weights. Captures are scored by the attackers and defenders of the target square,
// quiet moves by whether the destination is safe, and every move by whether its origin is attacked.
namespace order {
constexpr float REPEATED_KILLER = 1.35022032f;             // a killer that sits in two slots
constexpr float CAPTURE_UNDEFENDED = 2.11567497f;          // the victim has no defender
constexpr float CAPTURE_MORE_ATTACKERS = 3.27252889f;      // we attack the square more often than it is defended
constexpr float CAPTURE_FEWER_ATTACKERS = 1.29396653f;     // it is defended more often than we attack it
constexpr float CAPTURE_EQUAL_ATTACKERS = 2.24867463f;     // as many attackers as defenders
constexpr float CAPTURE_CHECK = 0.351169914f;              // a capture that gives check
constexpr float OUTNUMBERED_DEST_DIVISOR = 1.24704003f;    // quiet move to a square defended at least as often
constexpr float OUTNUMBERED_DEST_BASE = 0.410323143f;      //   as we attack it: base + units / divisor
constexpr float SUPPORTED_DEST_CHEAP = 0.420045048f;       // quiet pawn or minor to a square we hold
constexpr float SUPPORTED_DEST_DIVISOR = 4.55360079f;      // other pieces there: units / divisor
constexpr float PAWN_ATTACKS_PIECE = 0.0243773907f;        // a safe pawn step that attacks a piece
constexpr float SINGLY_GUARDED_DEST_PAWN = 0.102665283f;   // destination attacked, guarded once: units - this
constexpr float SINGLY_GUARDED_DEST_PIECE = 0.583750606f;  //   (pawn or piece)
constexpr float ORIGIN_UNDEFENDED = -0.112213306f;         // a piece attacked where it stands, undefended
constexpr float ORIGIN_OUTNUMBERED_BASE = 0.288784087f;    // attacked more often than defended:
constexpr float ORIGIN_OUTNUMBERED_DIVISOR = 2.00923562f;  //   base + units / divisor
constexpr float ORIGIN_PAWN_THREAT = 0.443586767f;         // attacked by a pawn as well
constexpr float ORIGIN_GUARDED_DIVISOR = 3.20377684f;      // as many defenders as attackers (or more, and a pawn)
constexpr float ORIGIN_DEFENDED_DIVISOR = 3.83857822f;     // more defenders than attackers
constexpr float TACTICAL_SCALE = 1.59403622f;              // scales the capture, destination and origin terms
constexpr float CHECK_SAFE = -0.20242326f;                 // a check from an unattacked square
constexpr float CHECK_SUPPORTED = 1.16890359f;             // from a square we hold more often
constexpr float CHECK_ATTACKED_ONCE = 0.408193439f;        // from a square the enemy attacks once
constexpr float CHECK_CONTESTED = -0.1878483f;             // any other check
constexpr float ROOK_CENTRE_DIVISOR = 25.6242981f;         // rook and queen centralisation tables
constexpr float QUEEN_CENTRE_DIVISOR = 34.7555542f;
constexpr float ROOK_CENTRE_OFFSET = -0.30775553f;
constexpr float QUEEN_CENTRE_OFFSET = -0.287596077f;
constexpr float QUEEN_CHECK = 0.163657114f;
constexpr float KNIGHT_CHECK = 0.326416105f;
constexpr float ROOK_CHECK = -0.43218866f;
constexpr float PAWN_LEAVES_GUARD = 0.557405353f;  // a pawn step that stops guarding an attacked piece
constexpr float PASSED_PAWN_PUSH = 1.0f;
constexpr float ROOK_FILE_PAWNS = 0.3f;           // per own pawn fewer on the rook's new file than its old
constexpr float MINOR_SQUARE_TABLE_SCALE = 2.0f;  // knight and bishop square tables
}  // namespace order

// Centre-file bonus for pawn moves, by destination column (only columns 4..7 are read).
inline constexpr float FILE_BONUS[10] = {0.0f, 0.0f, 0.0f, 0.015f, 0.03f, 0.045f, 0.045f, 0.025f, 0.015f, 0.0f};

// ---------------------------------------------------------------------------------------------------------
// Time and contempt
// ---------------------------------------------------------------------------------------------------------

// Budget share of the clock without a move count, by the board's ply: below 20, 30, 40 and later.
constexpr int BUDGET_OPENING_PLIES = 20;
constexpr int BUDGET_EARLY_PLIES = 30;
constexpr int BUDGET_MIDDLE_PLIES = 40;
constexpr int BUDGET_OPENING_DIVISOR = 60;
constexpr int BUDGET_EARLY_DIVISOR = 50;
constexpr int BUDGET_MIDDLE_DIVISOR = 40;
constexpr int BUDGET_LATE_DIVISOR = 35;
// Without a move count, this much of the clock is never budgeted. Every move also costs time outside the search
// (the interface, the pipes, a busy machine: 5 to 20 ms), which no budget controls; in sudden death the clock must
// still hold it for every move a long game has left, and the increment may not cover it either.
constexpr int SUDDEN_DEATH_RESERVE_MS = 1000;
// With a move count, the surplus is spread over at least this many moves.
constexpr int BUDGET_MIN_MOVES_LEFT = 2;
// Two thirds of the increment is added once the clock holds 20 s more than one increment.
constexpr int BUDGET_INCREMENT_RESERVE_MS = 20000;
// A lost-looking position (below -5 pawns) against an opponent short of time moves four times faster.
constexpr float BUDGET_LOST_SCORE = -5.0f;
constexpr int BUDGET_LOST_DIVISOR = 4;
// Ahead on the clock against an opponent with more than a minute: a twelfth of the lead is spent.
constexpr int BUDGET_LEAD_MIN_OPPONENT_MS = 60000;
constexpr int BUDGET_LEAD_DIVISOR = 12;

// Opponent clock thresholds: below 10 s (and 20 s) in sudden death, contempt is four (two) times larger;
// with more than 20 s and less than 14 pawns of material on the board it is halved.
constexpr int SHORT_OPPONENT_CLOCK_MS = 10000;
constexpr int LOW_OPPONENT_CLOCK_MS = 20000;
constexpr float SHORT_CLOCK_CONTEMPT_FACTOR = 4.0f;
constexpr float LOW_CLOCK_CONTEMPT_FACTOR = 2.0f;
constexpr float ENDGAME_CONTEMPT_MATERIAL = 14.0f;
constexpr float ENDGAME_CONTEMPT_DIVISOR = 2.0f;

// ---------------------------------------------------------------------------------------------------------
// Piece sizes for the search's move tests
// ---------------------------------------------------------------------------------------------------------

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
