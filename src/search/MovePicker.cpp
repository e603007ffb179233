#include "search/MovePicker.h"

#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "eval/EvalWeights.h"
#include "search/Worker.h"

// ---------------------------------------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------------------------------------

void HistoryTable::reset() {
    for (int i = 0; i < ORDERING_PLIES * 64 * 64; i++) cells[i] = HISTORY_INITIAL;
}

namespace {
// The sort the move order depends on: Hoare's partition around the middle element, the left part sorted
// first. Equal scores end up where exactly this scheme leaves them, so every way of running it goes through
// this one template. `List` gives the element at a place (`at`), the two scans of the partition step, the
// exchange of two places, and may finish a short stretch itself (`finishShort`).
template <typename List>
constexpr void hoareSort(List& list, int lo, int hi) {
    while (lo < hi) {
        if (list.finishShort(lo, hi)) return;
        const auto pivot = list.at((lo + hi) / 2);
        int i = lo;
        int j = hi;
        do {
            i = list.scanUp(i, hi, pivot);    // while (i < hi && at(i) < pivot) i++
            j = list.scanDown(j, lo, pivot);  // while (j > lo && pivot < at(j)) j--
            if (i <= j) {
                list.exchange(i, j);
                i++;
                j--;
            }
        } while (i <= j);
        if (lo < j) hoareSort(list, lo, j);
        lo = i;
    }
}

// The sort's outcome on a few elements depends only on which of them compare less than which: N (N - 1)
// comparisons. These tables hold, for every outcome, the order the sort leaves the elements in, worked out by
// running it on the element numbers with the outcome as the comparison, so that a short stretch is put in
// place without the unpredictable branches.
template <int N>
struct SmallOrders {
    static constexpr int patterns = 1 << (N * (N - 1));
    uint8_t order[patterns][N] = {};

    // Bit of "a < b" in an outcome: a * (N - 1) + (b without a among 0 .. N - 1).
    static constexpr int bit(int a, int b) { return a * (N - 1) + (b > a ? b - 1 : b); }

    // The element numbers, compared by an outcome.
    struct Numbers {
        int pattern;
        int e[N];
        constexpr bool less(int a, int b) const { return a != b && ((pattern >> bit(a, b)) & 1) != 0; }
        constexpr int at(int k) const { return e[k]; }
        constexpr int scanUp(int i, int hi, int pivot) const {
            while (i < hi && less(e[i], pivot)) i++;
            return i;
        }
        constexpr int scanDown(int j, int lo, int pivot) const {
            while (j > lo && less(pivot, e[j])) j--;
            return j;
        }
        constexpr void exchange(int i, int j) {
            const int t = e[i];
            e[i] = e[j];
            e[j] = t;
        }
        constexpr bool finishShort(int, int) const { return false; }
    };

    constexpr SmallOrders() {
        for (int pattern = 0; pattern < patterns; ++pattern) {
            Numbers numbers{pattern, {}};
            for (int k = 0; k < N; ++k) numbers.e[k] = k;
            hoareSort(numbers, 0, N - 1);
            for (int k = 0; k < N; ++k) order[pattern][k] = static_cast<uint8_t>(numbers.e[k]);
        }
    }

    // Puts list[lo .. lo + N - 1] and their scores in the sort's order.
    void apply(int lo, int* list, float* scores) const {
        float s[N];
        int m[N];
        for (int k = 0; k < N; ++k) {
            s[k] = scores[lo + k];
            m[k] = list[lo + k];
        }
        int pattern = 0;
        for (int a = 0; a < N; ++a)
            for (int b = 0; b < N; ++b)
                if (a != b) pattern |= static_cast<int>(s[a] < s[b]) << bit(a, b);
        for (int k = 0; k < N; ++k) {
            scores[lo + k] = s[order[pattern][k]];
            list[lo + k] = m[order[pattern][k]];
        }
    }
};
constexpr SmallOrders<2> twoElementOrders;
constexpr SmallOrders<3> threeElementOrders;
constexpr SmallOrders<4> fourElementOrders;

// The moves with their scores. The scans find the same stops as the element-by-element loops but test four
// scores per comparison: the loop exits, which the processor cannot predict, become rare. Stretches of two
// to four come from the tables.
struct ScoredMoves {
    int* list;
    float* scores;

    float at(int k) const { return scores[k]; }
    int scanUp(int i, int hi, float pivot) const {
#if defined(__SSE2__)
        const __m128 p = _mm_set1_ps(pivot);
        for (; i + 3 <= hi; i += 4) {
            const int stops = _mm_movemask_ps(_mm_cmpnlt_ps(_mm_loadu_ps(scores + i), p));  // !(score < pivot)
            if (stops != 0) return i + __builtin_ctz(static_cast<unsigned>(stops));
        }
#endif
        while (i < hi && scores[i] < pivot) i++;
        return i;
    }
    int scanDown(int j, int lo, float pivot) const {
#if defined(__SSE2__)
        const __m128 p = _mm_set1_ps(pivot);
        for (; j - 3 >= lo; j -= 4) {
            const int stops = _mm_movemask_ps(_mm_cmpnlt_ps(p, _mm_loadu_ps(scores + j - 3)));  // !(pivot < score)
            if (stops != 0) return j - 3 + (31 - __builtin_clz(static_cast<unsigned>(stops)));
        }
#endif
        while (j > lo && pivot < scores[j]) j--;
        return j;
    }
    void exchange(int i, int j) const {
        const float s = scores[i];
        scores[i] = scores[j];
        scores[j] = s;
        const int m = list[i];
        list[i] = list[j];
        list[j] = m;
    }
    bool finishShort(int lo, int hi) const {
        switch (hi - lo) {
            case 1:
                twoElementOrders.apply(lo, list, scores);
                return true;
            case 2:
                threeElementOrders.apply(lo, list, scores);
                return true;
            case 3:
                fourElementOrders.apply(lo, list, scores);
                return true;
            default:
                return false;
        }
    }
};
}  // namespace

void sortMoves(int count, int* list, float* scores) {
    ScoredMoves moves{list, scores};
    hoareSort(moves, 0, count - 1);
}

CentreTables::CentreTables() {
    for (int row = 2; row <= 9; row++) {
        for (int col = 2; col <= 9; col++) {
            const float dist = std::fabs(static_cast<float>(row) - 5.5f) + std::fabs(static_cast<float>(col) - 5.5f);
            rookCentre[row][col] = dist / order::ROOK_CENTRE_DIVISOR + order::ROOK_CENTRE_OFFSET;
            queenCentre[row][col] = dist / order::QUEEN_CENTRE_DIVISOR + order::QUEEN_CENTRE_OFFSET;
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Order scores
// ---------------------------------------------------------------------------------------------------------

namespace {

inline int sourceRow(int piece, int row) { return (piece & 1) == 0 ? row : 11 - row; }

// Score terms of a capture (and of a checking capture), shared with the quiescence ordering. Applied to s
// term by term: the float rounding follows the order of the terms.
inline void addCaptureTerms(float& s, Move m, int own, int opp) {
    const int captured = moveCaptured(m);
    const int gain = pieceUnits(captured) - pieceUnits(movePiece(m));
    if (opp == 0) {
        s -= static_cast<float>(pieceUnits(captured)) + order::CAPTURE_UNDEFENDED;
    } else if (own > opp) {
        s -= static_cast<float>(gain) + order::CAPTURE_MORE_ATTACKERS;
    } else if (own == opp) {
        s -= static_cast<float>(gain) + order::CAPTURE_EQUAL_ATTACKERS;
    } else {
        s -= static_cast<float>(gain) + order::CAPTURE_FEWER_ATTACKERS;
    }
    if (givesCheckFlag(m)) s -= order::CAPTURE_CHECK;
}

inline float promotionTerm(Move m) {
    return isPromotion(m) ? static_cast<float>(pieceUnits(movePromotion(m)) - 1) : 0.0f;
}

}  // namespace

float MovePicker::score(const Worker& search, const SearchStack* ss, Move m, bool pawnDataValid) {
    const Board& b = *search.board;
    const int ply = ss->ply;
    const bool white = b.sideToMove == WHITE;
    AttackCount(*own)[12] = white ? b.whiteAttacks : b.blackAttacks;
    AttackCount(*opp)[12] = white ? b.blackAttacks : b.whiteAttacks;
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
        const Killers& killers = ss->killers;
        if (killers.hasRepeated() && m == killers.repeated()) {
            s -= order::REPEATED_KILLER;
        } else if (killers.contains(m)) {
            s -= KILLER_BONUS;
        }
    }

    const int dDest = opp[tr][tc];
    const int aDest = own[tr][tc];
    if (c != EMPTY) {
        // 2. Captures.
        addCaptureTerms(s, m, aDest, dDest);
    } else {
        // 3. Quiet moves.
        if (dDest == 0) {
            if (p == WHITE_PAWN || p == BLACK_PAWN) {
                const int ahead = p == WHITE_PAWN ? tr + 1 : tr - 1;
                if ((tc < 9 && b.squares[ahead][tc + 1] > 0) || (tc > 2 && b.squares[ahead][tc - 1] > 0))
                    s -= order::PAWN_ATTACKS_PIECE;
            }
        } else if (aDest == 1) {
            s += isPawn(p) ? unitsF - order::SINGLY_GUARDED_DEST_PAWN : unitsF - order::SINGLY_GUARDED_DEST_PIECE;
        } else if (dDest >= aDest) {
            s += order::OUTNUMBERED_DEST_BASE + unitsF / order::OUTNUMBERED_DEST_DIVISOR;
        } else {
            const int pr = tr + enemyPawnRowStep;
            const bool pawnThreat = b.squares[pr][tc + 1] == enemyPawn || b.squares[pr][tc - 1] == enemyPawn;
            const bool flag = pawnThreat ? false : units < 4;
            s += isPawn(p) || flag ? order::SUPPORTED_DEST_CHEAP : unitsF / order::SUPPORTED_DEST_DIVISOR;
        }
    }

    // 4. Origin square under attack.
    const int dFrom = opp[fr][fc];
    const int aFrom = own[fr][fc];
    if (dFrom >= 1) {
        if (aFrom == 0) {
            s -= unitsF + order::ORIGIN_UNDEFENDED;
        } else {
            const int pr = fr + enemyPawnRowStep;
            const bool z = b.squares[pr][fc + 1] == enemyPawn || b.squares[pr][fc - 1] == enemyPawn;
            if (aFrom < dFrom) {
                s -= order::ORIGIN_OUTNUMBERED_BASE + unitsF / order::ORIGIN_OUTNUMBERED_DIVISOR;
            } else if (aFrom == dFrom) {
                s -= z ? unitsF - order::ORIGIN_PAWN_THREAT : unitsF / order::ORIGIN_GUARDED_DIVISOR;
            } else {
                s -= z ? unitsF / order::ORIGIN_GUARDED_DIVISOR - order::ORIGIN_PAWN_THREAT
                       : unitsF / order::ORIGIN_DEFENDED_DIVISOR;
            }
        }
    }

    // 5. The tactical terms so far are weighed together against the positional ones below.
    s = s * order::TACTICAL_SCALE;

    // 6. By moving piece.
    const int srcTo = sourceRow(p, tr);
    const int srcFrom = sourceRow(p, fr);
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
            s += search.centre.queenCentre[tr][tc];
            if (check) s -= order::QUEEN_CHECK;
            break;
        case 4:  // rook
            s += search.centre.rookCentre[tr][tc];
            if (own[tr][tc] > 1) s -= SUPPORTED_DESTINATION_BONUS;
            if (check) s -= order::ROOK_CHECK;
            if (pawnDataValid) {
                const int* pawns =
                    white ? search.evaluator.pawnInfo.whitePawnCount : search.evaluator.pawnInfo.blackPawnCount;
                s -= static_cast<float>(pawns[fc - 2] - pawns[tc - 2]) * order::ROOK_FILE_PAWNS;
            }
            break;
        case 3:  // bishop
            s -= static_cast<float>(bishopSource[srcTo][tc] - bishopSource[srcFrom][fc]) * bishopTableScale *
                 order::MINOR_SQUARE_TABLE_SCALE;
            if (own[tr][tc] > 1) s -= SUPPORTED_DESTINATION_BONUS;
            break;
        case 2:  // knight
            s -= static_cast<float>(knightSource[srcTo][tc] - knightSource[srcFrom][fc]) * knightTableScale *
                 order::MINOR_SQUARE_TABLE_SCALE;
            if (own[tr][tc] > 1) s -= SUPPORTED_DESTINATION_BONUS;
            if (check) s -= order::KNIGHT_CHECK;
            break;
        case 1: {  // pawn
            if (tc > 3 && tc < 8) s -= FILE_BONUS[tc];
            // Moving a pawn away from guarding an attacked piece is suspicious.
            const int guardRow = p == WHITE_PAWN ? fr + 1 : fr - 1;
            const int colour = p & 1;
            bool guards = false;
            for (int side : {fc + 1, fc - 1}) {
                const int q = b.squares[guardRow][side];
                if (q > 0 && (q & 1) == colour && opp[guardRow][side] > 0) guards = true;
            }
            if (guards) s += order::PAWN_LEAVES_GUARD;
            if (pawnDataValid) {
                const bool* passed =
                    white ? search.evaluator.pawnInfo.whitePassed : search.evaluator.pawnInfo.blackPassed;
                if (passed[tc - 2]) s -= order::PASSED_PAWN_PUSH;
            }
            break;
        }
        default:
            break;
    }

    // 7. Checks.
    if (check) {
        if (dDest == 0) {
            s -= order::CHECK_SAFE;
        } else if (aDest > dDest) {
            s -= order::CHECK_SUPPORTED;
        } else if (dDest == 1) {
            s -= order::CHECK_ATTACKED_ONCE;
        } else {
            s -= order::CHECK_CONTESTED;
        }
    }

    // 8. Promotion.
    s -= promotionTerm(m);

    // 9. History.
    s -= HISTORY_SCALE * search.history.value(ply, m);
    return s;
}

int MovePicker::loadStoredMoves(const Board& board, int* list, Move first, Move second) {
    if (first == NO_MOVE || !board.isPlausibleMove(first)) return 0;
    list[0] = first;
    if (second == NO_MOVE || second == first || !board.isPlausibleMove(second)) return 1;
    list[1] = second;
    return 2;
}

Move MovePicker::orderMoves(Worker& search, const SearchStack* ss, float beta, int depth, int* list, int count) {
    if (count < 2) return NO_MOVE;
    const Board& b = *search.board;
    const int ply = ss->ply;

    // The table's moves of this position go first whatever their merit.
    Move hashMove = NO_MOVE;
    Move hashSecond = NO_MOVE;
    if (const TableProbe e = search.tt.probe(b.currentKey())) {
        hashMove = e->move;
        hashSecond = e->secondMove;
    }
    const bool pawnDataValid = search.evaluator.pawnInfo.cachedPawnKey == b.currentPawnKey();
    float* scores = search.orderScores[ply];

    // Enhanced transposition cut-off: a child already known, from a deeper search, to be bad enough for the
    // opponent refutes this node without a search. Moves whose child key is not a simple update are left out,
    // and so is the root, which must search its moves to choose one. The children's entries are all asked
    // for before the first is looked at, so that their fetches overlap.
    const bool lookAtChildren = depth > 2 && ply > 0;
    auto simpleChild = [](Move m) { return !isEnPassant(m) && !isPromotion(m) && !isCastle(m); };
    uint64_t childKeys[MOVE_LIST_LENGTH];
    if (lookAtChildren)
        for (int i = 0; i < count; i++)
            if (simpleChild(list[i])) search.tt.prefetch(childKeys[i] = b.keyAfter(list[i]));

    for (int i = 0; i < count; i++) {
        const Move m = list[i];
        if (lookAtChildren && simpleChild(m)) {
            const TableProbe child = search.tt.probe(childKeys[i]);
            if (child != nullptr && child->depth > depth &&
                (child->bound == BOUND_EXACT || child->bound == BOUND_UPPER) && -child->score >= beta) {
                return m;
            }
        }
        if (m == hashMove) {
            scores[i] = HASH_MOVE_SCORE;
        } else if (m == hashSecond) {
            scores[i] = HASH_SECOND_SCORE;
        } else {
            scores[i] = score(search, ss, m, pawnDataValid);
        }
    }
    sortMoves(count, list, scores);
    return NO_MOVE;
}

void MovePicker::orderCaptures(Worker& search, const SearchStack* ss, int* list, int count) {
    if (count < 2) return;
    const Board& b = *search.board;
    AttackCount(*own)[12] = b.sideToMove == WHITE ? b.whiteAttacks : b.blackAttacks;
    AttackCount(*opp)[12] = b.sideToMove == WHITE ? b.blackAttacks : b.whiteAttacks;
    float* scores = search.orderScores[ss->ply];
    for (int i = 0; i < count; i++) {
        const Move m = list[i];
        const int tr = moveToRow(m), tc = moveToCol(m);
        float s = 0.0f;
        if (moveCaptured(m) != EMPTY) addCaptureTerms(s, m, own[tr][tc], opp[tr][tc]);
        s -= promotionTerm(m);
        scores[i] = s;
    }
    sortMoves(count, list, scores);
}

// ---------------------------------------------------------------------------------------------------------
// The picker
// ---------------------------------------------------------------------------------------------------------

MovePicker::MovePicker(Worker& s, SearchStack* stack, Move ttMove, Move ttSecond, bool inCheck, float b, int d)
    : search(s), ss(stack), list(s.moveLists[stack->ply]), beta(b), depth(d) {
    listCount = inCheck ? 0 : loadStoredMoves(*s.board, list, ttMove, ttSecond);
    storedStage = listCount > 0;
    if (!storedStage) {
        listCount = s.board->generateMoves(list, MOVE_LIST_LENGTH);
        refuting = orderMoves(search, ss, beta, depth, list, listCount);
    }
}

Move MovePicker::next() {
    if (refuting != NO_MOVE) return NO_MOVE;
    if (storedStage && current == listCount - 1) {
        generateAll();
        if (refuting != NO_MOVE) return NO_MOVE;
    }
    if (current + 1 >= listCount) return NO_MOVE;
    return list[++current];
}

void MovePicker::generateAll() {
    storedStage = false;
    const int searched = current + 1;
    const Move stored[2] = {list[0], list[1]};
    listCount = search.board->generateMoves(list, MOVE_LIST_LENGTH);
    refuting = orderMoves(search, ss, beta, depth, list, listCount);
    if (refuting != NO_MOVE) return;
    // The ordering puts the table's moves first, so the loop can go on behind them. Should the table entry
    // have changed meanwhile (the subtrees store too), move the searched ones to the front by hand, so that
    // no move is searched twice and none is skipped.
    for (int k = 0; k < searched; k++) {
        if (list[k] == stored[k]) continue;
        for (int j = k + 1; j < listCount; j++) {
            if (list[j] == stored[k]) {
                for (int t = j; t > k; t--) list[t] = list[t - 1];
                list[k] = stored[k];
                break;
            }
        }
    }
}
