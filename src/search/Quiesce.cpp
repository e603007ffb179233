#include "search/SearchHelpers.h"

float Search::quiesce(int qPly, int remaining, float beta, float alpha) {
    Board& b = *board;
    const Move lastMove = currentMove;

    // Step 1. The counter wraps instead of overflowing; the evaluation only reads its low bits.
    qNodeCount = static_cast<int>(static_cast<unsigned>(qNodeCount) + 1u);

    // Step 2. Draws.
    if (isCapture(lastMove) && b.isInsufficientMaterial()) return 0.0f;
    if (!isCapture(lastMove) && !isPawn(movePiece(lastMove)) && !isPromotion(lastMove) && b.isRepetition()) {
        return drawScore();
    }

    // Step 3. Probe both tables; any depth will do here. A move of the wrong colour betrays another position.
    const uint64_t key = b.currentKey();
    const TableEntry* e = tt.probe(key);
    if (e == nullptr) {
        const TableEntry& slot = quiesceSlot(key);
        if (slot.bound != BOUND_EMPTY && slot.key == key) e = &slot;
    }
    if (e != nullptr && !(e->move != NO_MOVE && !ownsMove(e->move))) {
        if (e->bound == BOUND_EXACT) return e->score;
        if (e->bound == BOUND_LOWER && e->score >= beta) return e->score;
        if (e->bound == BOUND_UPPER && e->score <= alpha) return e->score;
    }

    // Step 4.
    const bool white = b.sideToMove == WHITE;
    const float mat = white ? b.whiteMaterial - b.blackMaterial : b.blackMaterial - b.whiteMaterial;
    const bool afterPromotion = lastMove != NO_MOVE && isPromotion(lastMove);

    // Step 5. Material cut-off.
    if (mat - qHighMargin > beta && !afterPromotion) return beta;

    // Step 6. Stand pat; far below alpha the material alone stands in for the evaluation.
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

    // Step 7.
    const int ply = iterationDepth - remaining;
    if (ply > LAST_SEARCH_PLY || b.ply > LAST_MOVABLE_PLY) return standPat;

    // Step 8. Moves: none when the evaluation saw nothing to capture; every move when in check above alpha.
    int* list = moveLists[ply];
    int count;
    if (evaluator.enemyPieceAttacked == 0) {
        count = 0;
    } else if (a < standPat && b.isInCheck()) {
        count = b.generateMoves(list, MOVE_LIST_LENGTH);
    } else {
        count = b.generateCaptures(list, MOVE_LIST_LENGTH);
    }
    orderCaptures(count, remaining, list);

    // Step 9.
    float best = standPat;
    Move bestMove = NO_MOVE;
    const float delta = standPat + DELTA_MARGIN;

    // Step 10.
    for (int i = 0; i < count; i++) {
        const Move move = list[i];
        currentMove = move;

        // 10.1 Delta pruning: even winning the piece would not reach alpha.
        if (!isPromotion(move) && !givesCheckFlag(move) && !b.threatensKing(move) && !isDangerousMove(move) &&
            static_cast<float>(pieceUnits(moveCaptured(move))) + delta < a) {
            continue;
        }

        // 10.2
        b.makeMove(move);
        const float s = -quiesce(qPly - 1, remaining - 1, -a, -beta);
        b.unmakeMove();

        // 10.3 Cut-off: the first two quiescence plies remember it, busy nodes in the main table.
        if (s >= beta) {
            if ((qPly == 0 || qPly == -1) && count > 2) {
                tt.store(searchAge, key, NO_MOVE, BOUND_LOWER, move, QUIESCE_STORE_DEPTH, s);
            } else if (qPly >= -2) {
                quiesceSlot(key).write(searchAge, key, bestMove, BOUND_LOWER, move, 0, s);
            }
            return s;
        }

        // 10.4
        if (s > best) {
            best = s;
            if (s > a) {
                bestMove = move;
                a = s;
                raised = true;
            }
        }
    }

    // Step 11.
    if (raised || (count > 2 && qPly == 0)) {
        tt.store(searchAge, key, NO_MOVE, raised ? BOUND_EXACT : BOUND_UPPER, bestMove, QUIESCE_STORE_DEPTH, best);
    } else {
        quiesceSlot(key).write(searchAge, key, NO_MOVE, BOUND_UPPER, bestMove, 0, best);
    }
    return best;
}
