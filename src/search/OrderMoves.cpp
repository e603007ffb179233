/*
 * Scores and sorts a node's moves so the search tries the most promising first. childKey predicts
 * the key of the position after a move by xor updates, without making the move. orderMoves reads
 * the table entry of the current position for its two stored moves, and, when deeper than 2 and
 * off the root, probes each simple child for an early cut-off. Otherwise it fills orderScores[ply]
 * with fixed scores for the stored moves and moveOrderScore for the rest, then sorts ascending.
 * orderCaptures does the same for quiescence lists with only capture and promotion terms.
 */
#include "board/PositionKeys.h"
#include "eval/EvalWeights.h"
#include "search/SearchHelpers.h"

namespace {
// Ordering weights are read by fixed index throughout this file, so the array's layout and these
// indices must change together.
const float* const W = ORDERING_WEIGHTS;

// Scores sort ascending, so the stored move at -100 comes before the second stored move at -90,
// and both come before any scored move whose score stays above -90.
constexpr float HASH_MOVE_SCORE = -100.0f;
constexpr float HASH_SECOND_SCORE = -90.0f;
constexpr float KILLER_BONUS = 0.5f;
constexpr float CASTLE_BONUS = 0.25f;
constexpr float KING_CENTRE_SCALE = 0.75f;
// Below this total of both sides' material, non-castling king moves are scored by centralisation
// instead of the flat early or late penalty.
constexpr float KING_ENDGAME_MATERIAL = 27.0f;
constexpr float KING_MOVE_EARLY = 1.0f;  // a king move while the board's ply is below 30
constexpr float KING_MOVE_LATE = 0.1f;
constexpr int KING_MOVE_EARLY_PLIES = 30;
constexpr float BISHOP_SOURCE_SCALE = 0.1f;
constexpr float KNIGHT_SOURCE_SCALE = 0.08f;
constexpr float SUPPORTED_DESTINATION_BONUS = 0.05f;
constexpr float HISTORY_SCALE = 2.36f;

// Pieces with the low bit set see the board flipped: rows 2..9 become 9..2 (row 3 becomes 8), so
// one source table serves both colours.
inline int sourceRow(int piece, int row) { return (piece & 1) == 0 ? row : 11 - row; }

// Score terms of a capture (and of a checking capture), shared with the quiescence ordering. Applied to s
// term by term: the float rounding follows the order of the terms.
inline void addCaptureTerms(float& s, Move m, int own, int opp) {
    const int captured = moveCaptured(m);
    // Captured units minus mover units. It is used only when the destination is attacked; with no
    // opposing attacker the full captured value is credited.
    const int gain = pieceUnits(captured) - pieceUnits(movePiece(m));
    if (opp == 0) {
        s -= static_cast<float>(pieceUnits(captured)) + W[1];
    } else if (own > opp) {
        s -= static_cast<float>(gain) + W[2];
    } else if (own == opp) {
        s -= static_cast<float>(gain) + W[21];
    } else {
        s -= static_cast<float>(gain) + W[3];
    }
    if (givesCheckFlag(m)) s -= W[29];
}

inline float promotionTerm(Move m) {
    return isPromotion(m) ? static_cast<float>(pieceUnits(movePromotion(m)) - 1) : 0.0f;
}
}  // namespace

// Covers only moving the piece, removing a captured piece on the destination, the side to move,
// the en-passant file and castling rights; orderMoves therefore skips en-passant, promotion and
// castling moves, whose keys need more.
uint64_t Search::childKey(Move m) const {
    const Board& b = *board;
    const int piece = movePiece(m);
    const int fromSquare = squareIndex64(moveFromRow(m), moveFromCol(m));
    const int toSquare = squareIndex64(moveToRow(m), moveToCol(m));
    const int index = pieceKeyIndex(piece);
    uint64_t k = b.currentKey() ^ PositionKeys::pieceSquareKeys[index][fromSquare] ^
                 PositionKeys::pieceSquareKeys[index][toSquare] ^ PositionKeys::sideKey;
    const int captured = moveCaptured(m);
    if (captured != EMPTY) k ^= PositionKeys::pieceSquareKeys[pieceKeyIndex(captured)][toSquare];

    // The en-passant file of the child: set only by a double pawn step.
    const int epNow = b.epFileHistory[b.ply];
    // A pawn moving two rows in either direction is the only way the child gets an en-passant
    // file, namely its own column.
    const bool doubleStep = isPawn(piece) && (moveToRow(m) - moveFromRow(m) == 2 || moveFromRow(m) - moveToRow(m) == 2);
    const int epAfter = doubleStep ? moveFromCol(m) : 0;
    // A file value of 0 means none, so only nonzero files have a key to xor out or in.
    if (epNow != epAfter) {
        if (epNow > 0) k ^= PositionKeys::enPassantKeys[epNow];
        if (epAfter > 0) k ^= PositionKeys::enPassantKeys[epAfter];
    }

    // Castling rights of the child, by the rules of making a move.
    const CastlingRights& r = *b.castlingHistory[b.ply];
    if (r.index != 0) {
        const int fr = moveFromRow(m), fc = moveFromCol(m), tr = moveToRow(m), tc = moveToCol(m);
        bool ws = r.whiteShort, wl = r.whiteLong, bs = r.blackShort, bl = r.blackLong;
        // Rights fall for king moves, rook moves from a corner and captures of a rook on a corner;
        // corners are rows 2 and 9, cols 2 and 9.
        if (piece == WHITE_KING) ws = wl = false;
        if (piece == BLACK_KING) bs = bl = false;
        if (piece == WHITE_ROOK && fr == 2 && fc == 9) ws = false;
        if (piece == WHITE_ROOK && fr == 2 && fc == 2) wl = false;
        if (piece == BLACK_ROOK && fr == 9 && fc == 9) bs = false;
        if (piece == BLACK_ROOK && fr == 9 && fc == 2) bl = false;
        if (captured == WHITE_ROOK && tr == 2 && tc == 9) ws = false;
        if (captured == WHITE_ROOK && tr == 2 && tc == 2) wl = false;
        if (captured == BLACK_ROOK && tr == 9 && tc == 9) bs = false;
        if (captured == BLACK_ROOK && tr == 9 && tc == 2) bl = false;
        const CastlingRights& after = CastlingRights::forFlags(ws, wl, bs, bl);
        // Rights objects are compared by address, so a change is detected only if forFlags hands
        // back the same object for the same flags; then the old key is xored out and the new one
        // in.
        if (&after != &r) k ^= PositionKeys::castlingKeys[r.index] ^ PositionKeys::castlingKeys[after.index];
    }
    return k;
}

// Lower is searched first, so bonuses are subtracted. Killer, capture, quiet-destination and
// origin terms are summed, scaled by W[31], then piece, check, promotion and history terms are
// added unscaled.
float Search::moveOrderScore(Move m, int ply, bool pawnDataValid) const {
    const Board& b = *board;
    const bool white = b.sideToMove == WHITE;
    // Attack counts by [row][col]; own are the mover's attackers, opp the opponent's.
    int(*own)[12] = white ? b.whiteAttacks : b.blackAttacks;
    int(*opp)[12] = white ? b.blackAttacks : b.whiteAttacks;
    const int p = movePiece(m);
    const int c = moveCaptured(m);
    const int fr = moveFromRow(m), fc = moveFromCol(m), tr = moveToRow(m), tc = moveToCol(m);
    const int units = pieceUnits(p);
    const float unitsF = static_cast<float>(units);
    const bool check = givesCheckFlag(m);
    const int enemyPawn = white ? BLACK_PAWN : WHITE_PAWN;
    const int enemyPawnRowStep = white ? 1 : -1;  // an enemy pawn attacks from one row further forward
    float s = 0.0f;

    // 1. Killers.
    if (ply < ORDERING_PLIES) {
        if (killers.hasRepeated(ply) && m == killers.repeated(ply)) {
            s -= W[0];
        } else if (killers.isKiller(ply, m)) {
            s -= KILLER_BONUS;
        }
    }

    // Number of opposing attackers on the destination; aDest is the mover's own count there.
    const int dDest = opp[tr][tc];
    const int aDest = own[tr][tc];
    if (c != EMPTY) {
        // 2. Captures.
        addCaptureTerms(s, m, aDest, dDest);
    } else {
        // 3. Quiet moves.
        if (dDest == 0) {
            // A quiet pawn step to an unattacked square that lands diagonally behind an occupied
            // square gets a bonus; the column checks keep to cols 2..9.
            if (p == WHITE_PAWN || p == BLACK_PAWN) {
                const int ahead = p == WHITE_PAWN ? tr + 1 : tr - 1;
                if ((tc < 9 && b.squares[ahead][tc + 1] > 0) || (tc > 2 && b.squares[ahead][tc - 1] > 0)) s -= W[7];
            }
        } else if (aDest == 1) {
            // Positive terms push a move later; a destination guarded exactly once by the mover
            // still under attack costs roughly the piece's units.
            s += isPawn(p) ? unitsF - W[16] : unitsF - W[22];
        } else if (dDest >= aDest) {
            s += W[23] + unitsF / W[4];
        } else {
            const int pr = tr + enemyPawnRowStep;
            const bool pawnThreat = b.squares[pr][tc + 1] == enemyPawn || b.squares[pr][tc - 1] == enemyPawn;
            // When no enemy pawn hits the destination, pieces below 4 units get the same small
            // term as pawns instead of units / W[6].
            const bool flag = pawnThreat ? false : units < 4;
            s += isPawn(p) || flag ? W[5] : unitsF / W[6];
        }
    }

    // 4. Origin square under attack.
    const int dFrom = opp[fr][fc];
    const int aFrom = own[fr][fc];
    if (dFrom >= 1) {
        if (aFrom == 0) {
            s -= unitsF + W[8];
        } else {
            const int pr = fr + enemyPawnRowStep;
            // True when an enemy pawn attacks the origin square, which makes staying costlier than
            // a guarded exchange.
            const bool z = b.squares[pr][fc + 1] == enemyPawn || b.squares[pr][fc - 1] == enemyPawn;
            if (aFrom < dFrom) {
                s -= W[24] + unitsF / W[9];
            } else if (aFrom == dFrom) {
                s -= z ? unitsF - W[25] : unitsF / W[10];
            } else {
                s -= z ? unitsF / W[10] - W[25] : unitsF / W[11];
            }
        }
    }

    // 5.
    s = s * W[31];

    // 6. By moving piece.
    const int srcTo = sourceRow(p, tr);
    const int srcFrom = sourceRow(p, fr);
    // The piece number shifted right by one gives the piece kind; the low bit is colour.
    switch (p >> 1) {
        case 6:  // king
            if (isCastle(m)) {
                s -= CASTLE_BONUS;
            } else if (b.whiteMaterial + b.blackMaterial < KING_ENDGAME_MATERIAL) {
                s -= static_cast<float>(centreSource[srcTo][tc] - centreSource[srcFrom][fc]) * KING_CENTRE_SCALE;
            } else {
                s += b.ply < KING_MOVE_EARLY_PLIES ? KING_MOVE_EARLY : KING_MOVE_LATE;
            }
            break;
        case 5:  // queen
            s += centre.queenCentre[tr][tc];
            if (check) s -= W[26];
            break;
        case 4:  // rook
            s += centre.rookCentre[tr][tc];
            if (own[tr][tc] > 1) s -= SUPPORTED_DESTINATION_BONUS;
            if (check) s -= W[28];
            if (pawnDataValid) {
                const int* pawns = white ? evaluator.pawnInfo.whitePawnCount : evaluator.pawnInfo.blackPawnCount;
                // Columns 2..9 index 0..7. Leaving a column with 3 own pawns for one with 1 gives
                // s -= 2 * W[34].
                s -= static_cast<float>(pawns[fc - 2] - pawns[tc - 2]) * W[34];
            }
            break;
        case 3:  // bishop
            s -= static_cast<float>(bishopSource[srcTo][tc] - bishopSource[srcFrom][fc]) * BISHOP_SOURCE_SCALE * W[35];
            if (own[tr][tc] > 1) s -= SUPPORTED_DESTINATION_BONUS;
            break;
        case 2:  // knight
            s -= static_cast<float>(knightSource[srcTo][tc] - knightSource[srcFrom][fc]) * KNIGHT_SOURCE_SCALE * W[35];
            if (own[tr][tc] > 1) s -= SUPPORTED_DESTINATION_BONUS;
            if (check) s -= W[27];
            break;
        case 1: {  // pawn
            // Only pawn moves to cols 4..7 take a file bonus.
            if (tc > 3 && tc < 8) s -= FILE_BONUS[tc];
            // Moving a pawn away from guarding an attacked piece is suspicious.
            const int guardRow = p == WHITE_PAWN ? fr + 1 : fr - 1;
            const int colour = p & 1;
            bool guards = false;
            // Checks both squares diagonally ahead of the origin for an own piece the opponent
            // attacks.
            for (int side : {fc + 1, fc - 1}) {
                const int q = b.squares[guardRow][side];
                if (q > 0 && (q & 1) == colour && opp[guardRow][side] > 0) guards = true;
            }
            if (guards) s += W[30];
            if (pawnDataValid) {
                const bool* passed = white ? evaluator.pawnInfo.whitePassed : evaluator.pawnInfo.blackPassed;
                if (passed[tc - 2]) s -= W[33];
            }
            break;
        }
        default:
            break;
    }

    // 7. Checks.
    if (check) {
        // Check bonus by how safe the checking square is: unattacked, better supported, attacked
        // once, or contested.
        if (dDest == 0) {
            s -= W[12];
        } else if (aDest > dDest) {
            s -= W[13];
        } else if (dDest == 1) {
            s -= W[14];
        } else {
            s -= W[15];
        }
    }

    // 8. Promotion.
    s -= promotionTerm(m);

    // 9. History.
    s -= HISTORY_SCALE * history.value(ply, m);
    return s;
}

// Values 0 and below count as no move. A second move equal to the first is dropped, so the list
// never holds a duplicate. Returns how many moves were placed.
int Search::loadStoredMoves(int* list, Move first, Move second) const {
    if (first <= 0 || !board->isPlausibleMove(first)) return 0;
    list[0] = first;
    if (second <= 0 || second == first || !board->isPlausibleMove(second)) return 1;
    list[1] = second;
    return 2;
}

// Returns a refuting move as soon as one is found, leaving scores and list order partly done; else
// NO_MOVE after sorting.
Move Search::orderMoves(float beta, int count, int depth, int remaining, int* list) {
    // Step 1.
    if (count < 2) return NO_MOVE;
    const Board& b = *board;
    // Each ply has its own score buffer, so nested calls at other plies do not overwrite this one.
    const int ply = iterationDepth - remaining;

    // Step 2. The table's moves of this position.
    Move hashMove = NO_MOVE;
    Move hashSecond = NO_MOVE;
    if (const TableEntry* e = tt.probe(b.currentKey())) {
        hashMove = e->move;
        hashSecond = e->secondMove;
    }
    // Pawn counts and passed flags are used only when the evaluator's cache matches this
    // position's pawn key; otherwise rook and pawn terms skip them.
    const bool pawnDataValid = evaluator.pawnInfo.cachedPawnKey == b.currentPawnKey();
    float* scores = orderScores[ply];

    // Step 3.
    for (int i = 0; i < count; i++) {
        const Move m = list[i];
        // 3.1 Enhanced transposition cut-off: a child already known to be bad enough for the opponent.
        if (depth > 2 && !isEnPassant(m) && !isPromotion(m) && !isCastle(m) && ply > 0) {
            // The child's score is from the opponent's side. With an exact or upper bound from a
            // strictly deeper search, this node scores at least -child->score, which already
            // reaches beta.
            const TableEntry* child = tt.probe(childKey(m));
            if (child != nullptr && child->depth > depth &&
                (child->bound == BOUND_EXACT || child->bound == BOUND_UPPER) && -child->score >= beta) {
                return m;
            }
        }
        // 3.2
        if (m == hashMove) {
            scores[i] = HASH_MOVE_SCORE;
        } else if (m == hashSecond) {
            scores[i] = HASH_SECOND_SCORE;
        } else {
            // 3.3
            scores[i] = moveOrderScore(m, ply, pawnDataValid);
        }
    }

    // Step 4.
    sortMoves(count, list, scores);
    return NO_MOVE;
}

void Search::orderCaptures(int count, int remaining, int* list) {
    // Zero or one move needs no order, and the score buffer is left untouched.
    if (count < 2) return;
    const Board& b = *board;
    const int ply = iterationDepth - remaining;
    int(*own)[12] = b.sideToMove == WHITE ? b.whiteAttacks : b.blackAttacks;
    int(*opp)[12] = b.sideToMove == WHITE ? b.blackAttacks : b.whiteAttacks;
    float* scores = orderScores[ply];
    for (int i = 0; i < count; i++) {
        const Move m = list[i];
        const int tr = moveToRow(m), tc = moveToCol(m);
        float s = 0.0f;
        // Non-capturing moves here, such as quiet promotions, get only the promotion term.
        if (moveCaptured(m) != EMPTY) addCaptureTerms(s, m, own[tr][tc], opp[tr][tc]);
        s -= promotionTerm(m);
        scores[i] = s;
    }
    sortMoves(count, list, scores);
}
