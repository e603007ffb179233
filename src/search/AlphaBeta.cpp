#include "search/SearchHelpers.h"

float Worker::alphaBeta(SearchStack* ss, float alpha, float beta, int depth) {
#ifdef TOLVAR_DEBUG_CHECKS
    // A null or scout window may round to a single value, never turn round.
    assert(alpha <= beta);
    assert(ss->ply > 0 && ss->ply <= MAX_SEARCH_PLY);
    assert(ss == stackAt(ss->ply));
#endif
    Board& b = *board;
    const int ply = ss->ply;
    const Move lastMove = ss->lastMove;
    pvLines[ply + 1].length = 0;

    // Step 1. Count the node.
    const bool inCheck = b.isInCheck();
    nodeCount++;
    if (ply > selDepth) selDepth = ply;

    // Step 2. Draws. A capture may leave too little to mate; a quiet move may repeat the position.
    // Repetitions are not looked for below a null move, which is no real move.
    if (isCapture(lastMove) && b.isInsufficientMaterial()) return 0.0f;
    if (!isCapture(lastMove) && !ss->belowNullMove && !isPawn(movePiece(lastMove)) && b.isRepetition()) {
        return drawScore();
    }

    // Step 3. Extensions: answering a check, or completing a recapture, is searched a ply deeper, so forcing
    // sequences do not end at the horizon; so is a pawn that just reached the seventh rank.
    bool extended = false;
    int d = depth;
    if (ply >= EXTENSION_MIN_PLY) {
        if (ss->parentInCheck) {
            d = depth + 1;
            extended = true;
        } else if (isRecapture(b, lastMove)) {
            d = depth + 1;
            extended = true;
        }
    }
    if (d == 0 && isPawnToSeventh(lastMove)) {
        d = 1;
        extended = true;
    }

    // Step 4. Transposition table: a deep enough entry settles the node. Its moves are kept for the move
    // picker whatever the depth.
    const uint64_t key = b.currentKey();
    const TableProbe entry = tt.probe(key);
    int ttBound = BOUND_EMPTY;
    Move ttMove = NO_MOVE;
    Move ttSecond = NO_MOVE;
    if (entry != nullptr) {
        ttMove = entry->move;
        ttSecond = entry->secondMove;
        if (entry->depth < d) {
            ttBound = entry->bound;
        } else {
            const float score = entry->score;
            if (entry->bound == BOUND_EXACT) return score;
            if (entry->bound == BOUND_LOWER && score >= beta) return score;
            if (entry->bound == BOUND_UPPER && score <= alpha) return score;
        }
    }

    // Step 5. Deepest ply: evaluate. Also at the end of the board's game history, where no move can be made.
    if (ply > LAST_SEARCH_PLY || b.ply > LAST_MOVABLE_PLY) return evaluator.evaluate(alpha, beta);

    // Step 6. Horizon: hand over to the quiescence search. A check that may be mate is confirmed first by
    // generating the replies, which the capture search would not see.
    if (d <= 0) {
        if (inCheck && (lastMove == NO_MOVE || b.mayBeMate(moveToRow(lastMove), moveToCol(lastMove)))) {
            if (b.generateMoves(moveLists[ply], MOVE_LIST_LENGTH) == 0) {
                tt.store(searchAge, key, NO_MOVE, BOUND_UPPER, NO_MOVE, MATE_STORE_DEPTH, -MATE_SCORE);
                return -MATE_SCORE;
            }
        }
        return quiesce(ss, alpha, beta, 0);
    }

    const bool white = b.sideToMove == WHITE;
    const float ownMaterial = white ? b.whiteMaterial : b.blackMaterial;
    const float oppMaterial = white ? b.blackMaterial : b.whiteMaterial;
    const float materialDiff = ownMaterial - oppMaterial;

    // Step 7. Null move: pass, and if a reduced search still fails high the position needs no more work.
    // Not in check, not twice in a row, not with little material (zugzwang), and not right after a capture
    // unless the material alone already beats beta.
    if (settings.useNullMove && !ss->afterNullMove &&
        (!isCapture(lastMove) || materialDiff - NULL_MOVE_CAPTURE_MARGIN > beta) && !inCheck &&
        ply >= NULL_MOVE_MIN_PLY && !(ss->parentInCheck && d <= NULL_MOVE_CHECK_EXTENDED_MAX_DEPTH) &&
        materialDiff + NULL_MOVE_MATERIAL_MARGIN > beta && ownMaterial > NULL_MOVE_MIN_MATERIAL) {
        const float nullScore = searchNullMove(ss, beta, d);
        if (nullScore >= beta) {
            // A stopped child returns its alpha, which looks like a fail-high here: store nothing.
            if (aborted) return alpha;
            tt.store(searchAge, key, NO_MOVE, BOUND_LOWER, NO_MOVE, d, nullScore);
            return nullScore;
        }
    }

    // Step 8. Moves: the table's moves first, before anything is generated.
    MovePicker picker(*this, ss, ttMove, ttSecond, inCheck, beta, d);
    if (picker.refutation() != NO_MOVE) {
        tt.store(searchAge, key, NO_MOVE, BOUND_LOWER, picker.refutation(), d, beta);
        return beta;
    }
    if (picker.count() == 0) {
        if (inCheck) {
            tt.store(searchAge, key, NO_MOVE, BOUND_UPPER, NO_MOVE, MATE_STORE_DEPTH, -MATE_SCORE);
            return -MATE_SCORE;
        }
        return 0.0f;  // stalemate, not stored
    }

    // Step 9. Single reply: a forced move costs nothing to search a ply deeper.
    if (!picker.inStoredStage() && picker.count() == 1 && ply < SINGLE_REPLY_PLY_FACTOR * rootDepth) d++;

    bool noRights = b.castlingHistory[b.ply]->index == 0;

    // Step 10. Razor: far behind in a rich position, search one ply less.
    if (d == RAZOR_DEPTH && materialDiff + RAZOR_MARGIN < alpha && !extended && oppMaterial > RAZOR_OPPONENT_MATERIAL) {
        d = RAZOR_DEPTH - 1;
        picker.setDepth(d);
    }

    // Step 11. Futility estimates: near the horizon, a quiet move whose best gain cannot lift the estimate
    // to alpha is not searched.
    float f1 = NO_FUTILITY;
    float f2 = NO_FUTILITY;
    if (d <= FUTILITY_MAX_DEPTH) {
        f1 = futilityEstimate(materialDiff, alpha, beta);
        f2 = f1 + EXT_FUTILITY_EXTRA;
    }
    const bool futilityOn = d <= FUTILITY_MAX_DEPTH && settings.useFutility && rootDepth >= FUTILITY_MIN_ITERATION;

    // Step 12. Move loop.
    float best = -MATE_SCORE;
    float a = alpha;
    Move bestMove = NO_MOVE;
    Move secondMove = NO_MOVE;
    bool raised = false;
    for (Move move = picker.next(); move != NO_MOVE; move = picker.next()) {
        const int i = picker.index();
        lastTried = move;

        // Step 12a. Futility pruning. A pruned move still bounds the node: its estimate, not a lost-king
        // score, is what the node may at most be worth through it, so a node whose moves are all pruned does
        // not report a mate.
        // The tests have no side effects; the move's own are only made for a move the estimate would prune.
        if (futilityOn) {
            const float gain = static_cast<float>(pieceUnits(moveCaptured(move)));
            const bool belowAtOne = d == 1 && gain + f1 < a;
            const bool belowAtTwo = d == 2 && !extended && gain + f2 < a && settings.useExtFutility;
            if ((belowAtOne || belowAtTwo) && !givesCheckFlag(move) && !isDangerousMove(move) &&
                !b.threatensKing(move)) {
                const float bound = belowAtOne ? gain + f1 : gain + f2;
                if (bound > best) best = bound;
                continue;
            }
        }

        // Step 12b. Make the move with its castling score.
        if (const Move following = picker.peek(); following != NO_MOVE) prefetchChild(following, false);
        const float bonusAfter = makeWithCastlingScore(move, noRights);
        enterChild(ss, move, inCheck, bonusAfter);

        // Step 12c. Late-move reductions: late quiet moves, before anything raised alpha, are first searched
        // shallower; only one that beats alpha is searched again at full depth. Not after a fail-high entry.
        const bool reducible = d >= LMR_MIN_DEPTH && !raised && i >= LMR_FIRST_MOVE && !isCapture(move) && !inCheck &&
                               !ss->parentInCheck && !isPawnToLastTwoRanks(move) && !givesCheckFlag(move) &&
                               a > -MATE_SCORE && settings.useLMR;

        // Step 12d. Principal-variation search: once a move has raised alpha, the others only have to be
        // shown worse, which a null window does cheaply.
        float s;
        if (raised && i > 1 && settings.usePVS) {
            s = -alphaBeta(ss + 1, -a - PVS_WINDOW_WIDTH, -a, d - 1);
            if (s > a) {
                prepareResearch(ss);
                s = -alphaBeta(ss + 1, -beta, -a, d - 1);
            }
        } else if (reducible && ttBound != BOUND_LOWER) {
            const int r = d >= LMR_DEEP_DEPTH && history.value(ply, move) <= LMR_HISTORY_THRESHOLD ? LMR_REDUCTION_DEEP
                                                                                                   : LMR_REDUCTION;
            s = -alphaBeta(ss + 1, -beta, -a, d - r);
            if (s > a) {
                prepareResearch(ss);
                s = -alphaBeta(ss + 1, -beta, -a, d - 1);
            }
        } else {
            s = -alphaBeta(ss + 1, -beta, -a, d - 1);
        }

        castlingBonus = ss->castlingBonusAtEntry;
        b.unmakeMove();

        // Step 12e. Stop: unwind without storing anything.
        if (stopTest()) return a;

        // Step 12f. Cut-off: remember the move for ordering elsewhere (killer, history) and in the table.
        if (s >= beta) {
            // A mate has no better line to wait for: it is the variation (mate scores carry no distance, so
            // only the line shows how far the mate is).
            if (s >= MATE_SCORE) updatePv(ply, move);
            if (!isCapture(move)) addKiller(ss, move);
            history.reward(ply, historyWeight(i), move);
            tt.store(searchAge, key, bestMove, BOUND_LOWER, move, d, s);
            return s;
        }

        // Step 12g. A new best move; one that raises alpha also earns history.
        if (s > best) {
            best = s;
            if (s > a) {
                if (raised) secondMove = bestMove;
                bestMove = move;
                history.reward(ply, historyWeight(i), move);
                a = s;
                raised = true;
                updatePv(ply, move);
            }
        }
        // Mated whatever it plays: the first such move shows the mate, for the line above to reach it.
        if (s <= -MATE_SCORE && !raised && pvLines[ply + 1].length == 0) updatePv(ply, move);
    }
    // Generating the moves after the stored ones may reveal a refutation.
    if (picker.refutation() != NO_MOVE) {
        tt.store(searchAge, key, NO_MOVE, BOUND_LOWER, picker.refutation(), d, beta);
        return beta;
    }

    // Step 13. Fail-soft result.
    tt.store(searchAge, key, secondMove, raised ? BOUND_EXACT : BOUND_UPPER, bestMove, d, best);
    scoreValid = true;
    return best;
}

float Worker::searchNullMove(SearchStack* ss, float beta, int d) {
    SearchStack* child = ss + 1;
    child->lastMove = ss->lastMove;  // a pass: the child judges draws and extensions by the last real move
    child->parentInCheck = false;
    child->afterNullMove = true;
    child->belowNullMove = true;
    child->castlingBonusAtEntry = ss->castlingBonusAtEntry;
    const int nullDepth = d >= NULL_MOVE_DEEP_DEPTH ? d - NULL_MOVE_REDUCTION_DEEP : d - NULL_MOVE_REDUCTION;
    board->makeNullMove();
    const float score = -alphaBeta(child, -beta, -beta + NULL_WINDOW_WIDTH, nullDepth);
    board->unmakeNullMove();
    return score;
}

float Worker::futilityEstimate(float materialDiff, float alpha, float beta) {
    // The material and a margin, unless that straddles alpha: then the evaluation decides.
    const float f = materialDiff + futilityMargin;
    if (f >= alpha && materialDiff <= alpha) return evaluator.evaluate(-MATE_SCORE, beta) + FUTILITY_EVAL_MARGIN;
    return f;
}
