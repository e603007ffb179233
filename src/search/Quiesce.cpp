#include "search/SearchHelpers.h"

float Worker::quiesce(SearchStack* ss, float alpha, float beta, int qPly) {
#ifdef TOLVAR_DEBUG_CHECKS
    // After a promotion the stand-pat value may exceed beta and still raise alpha, so a child's window can be
    // empty or turned round: only NaN is ruled out.
    assert(alpha == alpha && beta == beta);
    assert(ss->ply >= 0 && ss->ply <= MAX_SEARCH_PLY && qPly <= 0);
    assert(ss == stackAt(ss->ply));
#endif
    Board& b = *board;
    const Move lastMove = ss->lastMove;

    // Step 1. Count the node. The evaluation reads the counter's low bits.
    qNodeCount++;
    if (ss->ply > selDepth) selDepth = ss->ply;

    // Step 2. Draws.
    if (isCapture(lastMove) && b.isInsufficientMaterial()) return 0.0f;
    if (!isCapture(lastMove) && !isPawn(movePiece(lastMove)) && !isPromotion(lastMove) && b.isRepetition()) {
        return drawScore();
    }

    // Step 3. Probe both tables; any depth will do here. A move of the wrong colour betrays another position.
    const uint64_t key = b.currentKey();
    const TableProbe main = tt.probe(key);
    const TableEntry* e = main ? &*main : nullptr;
    if (e == nullptr) {
        const TableEntry& slot = quiesceSlot(key);
        if (slot.bound != BOUND_EMPTY && slot.key == key) e = &slot;
    }
    if (e != nullptr && !(e->move != NO_MOVE && !ownsMove(e->move))) {
        if (e->bound == BOUND_EXACT) return e->score;
        if (e->bound == BOUND_LOWER && e->score >= beta) return e->score;
        if (e->bound == BOUND_UPPER && e->score <= alpha) return e->score;
    }

    const bool white = b.sideToMove == WHITE;
    const float mat = white ? b.whiteMaterial - b.blackMaterial : b.blackMaterial - b.whiteMaterial;
    const bool afterPromotion = lastMove != NO_MOVE && isPromotion(lastMove);

    // Step 4. Material cut-off: far enough ahead, the position is good enough without a look.
    if (mat - qHighMargin > beta && !afterPromotion) return beta;

    // Step 5. Stand pat; far below alpha the material alone stands in for the evaluation.
    float standPat;
    float a;
    bool raised;
    if (mat + qLowMargin < alpha && !afterPromotion) {
        standPat = mat;
        a = alpha;
        raised = false;
    } else {
        standPat = evaluator.evaluate(alpha, beta);
        if (standPat >= beta && !afterPromotion) {
            quiesceSlot(key).write(searchAge, key, NO_MOVE, BOUND_LOWER, NO_MOVE, 0, standPat);
            return standPat;
        }
        if (standPat > alpha && !b.isInCheck()) {
            a = standPat;
            raised = true;
        } else {
            a = alpha;
            raised = false;
        }
    }

    // Step 6. Deepest ply, or no room left in the board's history.
    const int ply = ss->ply;
    if (ply > LAST_SEARCH_PLY || b.ply > LAST_MOVABLE_PLY) return standPat;

    // Step 7. Moves: none when the evaluation saw nothing to capture; every move when in check above alpha.
    int* list = moveLists[ply];
    int count;
    if (evaluator.enemyPieceAttacked == 0) {
        count = 0;
    } else if (a < standPat && b.isInCheck()) {
        count = b.generateMoves(list, MOVE_LIST_LENGTH);
    } else {
        count = b.generateCaptures(list, MOVE_LIST_LENGTH);
    }
    MovePicker::orderCaptures(*this, ss, list, count);

    float best = standPat;
    Move bestMove = NO_MOVE;
    const float delta = standPat + DELTA_MARGIN;

    // Step 8. Move loop.
    for (int i = 0; i < count; i++) {
        const Move move = list[i];
        lastTried = move;

        // Step 8a. Delta pruning: even winning the piece would not reach alpha.
        // The tests have no side effects; the cheap ones come first.
        if (static_cast<float>(pieceUnits(moveCaptured(move))) + delta < a && !isPromotion(move) &&
            !givesCheckFlag(move) && !isDangerousMove(move) && !b.threatensKing(move)) {
            continue;
        }

        prefetchChild(move, true);
        b.makeMove(move);
        (ss + 1)->lastMove = move;
        const float s = -quiesce(ss + 1, -beta, -a, qPly - 1);
        b.unmakeMove();

        // Step 8b. Cut-off: the first two quiescence plies remember it, busy nodes in the main table.
        if (s >= beta) {
            if (qPly >= QUIESCE_MAIN_TABLE_LAST_PLY && count > QUIESCE_BUSY_NODE_MOVES) {
                tt.store(searchAge, key, NO_MOVE, BOUND_LOWER, move, QUIESCE_STORE_DEPTH, s);
            } else if (qPly >= QUIESCE_TABLE_LAST_PLY) {
                quiesceSlot(key).write(searchAge, key, bestMove, BOUND_LOWER, move, 0, s);
            }
            return s;
        }

        if (s > best) {
            best = s;
            if (s > a) {
                bestMove = move;
                a = s;
                raised = true;
            }
        }
    }

    // Step 9. Result: exact or busy results go to the main table, the rest to the quiescence table.
    if (raised || (count > QUIESCE_BUSY_NODE_MOVES && qPly == 0)) {
        tt.store(searchAge, key, NO_MOVE, raised ? BOUND_EXACT : BOUND_UPPER, bestMove, QUIESCE_STORE_DEPTH, best);
    } else {
        quiesceSlot(key).write(searchAge, key, NO_MOVE, BOUND_UPPER, bestMove, 0, best);
    }
    return best;
}
