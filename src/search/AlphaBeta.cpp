#include "search/SearchHelpers.h"

float Search::drawScore() const {
    const Colour toMove = board->sideToMove;
    return toMove == rootSide ? -contempt : contempt;
}

bool Search::ownsMove(Move move) const {
    const int piece = movePiece(move);
    return board->sideToMove == WHITE ? isWhitePiece(piece) : isBlackPiece(piece);
}

bool Search::stopNow() {
    if (now() - startTime > timeLimit || stopRequested) {
        stopRequested = true;
        aborted = true;
        return true;
    }
    return false;
}

float Search::makeWithCastlingScore(Move move, bool& noRights) {
    Board& b = *board;
    const bool whiteMoved = b.sideToMove == WHITE;
    b.makeMove(move);
    const bool castles = isCastle(move);
    if (castles) castlingBonus += whiteMoved ? CASTLING_STEP : -CASTLING_STEP;
    if (!noRights) {
        // Giving up castling without castling costs the line half a pawn; once one move at this node has
        // paid it, later moves here are not examined.
        const CastlingRights& before = *b.castlingHistory[b.ply - 1];
        const CastlingRights& after = *b.castlingHistory[b.ply];
        if (before.whiteShort && before.whiteLong && !after.whiteShort && !after.whiteLong && !castles) {
            castlingBonus -= CASTLING_STEP;
            noRights = true;
        }
        if (before.blackShort && before.blackLong && !after.blackShort && !after.blackLong && !castles) {
            castlingBonus += CASTLING_STEP;
            noRights = true;
        }
    }
    return castlingBonus;
}

Move Search::endStoredStage(float beta, int depth, int remaining, int* list, int& count, int searched) {
    Board& b = *board;
    int stored[2] = {list[0], list[1]};
    count = b.generateMoves(list, MOVE_LIST_LENGTH);
    const Move refutation = orderMoves(beta, count, depth, remaining, list);
    if (refutation != NO_MOVE) return refutation;
    // The ordering puts the table's moves first, so the loop can go on behind them. Should the table entry
    // have changed meanwhile (the subtrees store too), move the searched ones to the front by hand, so that
    // no move is searched twice and none is skipped.
    for (int k = 0; k < searched; k++) {
        if (list[k] == stored[k]) continue;
        for (int j = k + 1; j < count; j++) {
            if (list[j] == stored[k]) {
                for (int t = j; t > k; t--) list[t] = list[t - 1];
                list[k] = stored[k];
                break;
            }
        }
    }
    return NO_MOVE;
}

float Search::alphaBeta(bool afterNullMove, bool noRepetitionCheck, bool parentInCheck, float castlingBonusAtEntry,
                        int remaining, float beta, float alpha, int depth) {
    Board& b = *board;
    const int ply = iterationDepth - remaining;
    const Move lastMove = currentMove;

    // Step 1.
    const bool inCheck = b.isInCheck();
    nodeCount++;

    // Step 2. Draws. Repetitions are not looked for below a null move, which is no real move.
    if (isCapture(lastMove) && b.isInsufficientMaterial()) return 0.0f;
    if (!isCapture(lastMove) && !noRepetitionCheck && !isPawn(movePiece(lastMove)) && b.isRepetition()) {
        return drawScore();
    }

    // Step 3. Extensions.
    bool extended = false;
    int d = depth;
    if (ply > 2) {
        if (parentInCheck) {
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

    // Step 4. Table probe. Its moves are kept for step 8 whatever the depth.
    const uint64_t key = b.currentKey();
    const TableEntry* entry = tt.probe(key);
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

    // Step 5. Also at the end of the board's game history, where no move can be made.
    if (ply > LAST_SEARCH_PLY || b.ply > LAST_MOVABLE_PLY) return evaluator.evaluate(alpha, beta);

    // Step 6. Horizon: a check that may be mate is confirmed by generating the replies.
    if (d <= 0) {
        if (inCheck && (lastMove == NO_MOVE || b.mayBeMate(moveToRow(lastMove), moveToCol(lastMove)))) {
            if (b.generateMoves(moveLists[ply], MOVE_LIST_LENGTH) == 0) {
                tt.store(searchAge, key, NO_MOVE, BOUND_UPPER, NO_MOVE, MATE_STORE_DEPTH, -MATE_SCORE);
                return -MATE_SCORE;
            }
        }
        return quiesce(0, remaining, beta, alpha);
    }

    const bool white = b.sideToMove == WHITE;
    const float ownMaterial = white ? b.whiteMaterial : b.blackMaterial;
    const float oppMaterial = white ? b.blackMaterial : b.whiteMaterial;
    const float materialDiff = ownMaterial - oppMaterial;

    // Step 7. Null move: pass, and if a reduced search still fails high the position needs no more work.
    if (settings.useNullMove && !afterNullMove &&
        (!isCapture(lastMove) || materialDiff - NULL_MOVE_CAPTURE_MARGIN > beta) && !inCheck && ply >= 2 &&
        !(parentInCheck && d <= 4) && materialDiff + NULL_MOVE_MATERIAL_MARGIN > beta &&
        ownMaterial > NULL_MOVE_MIN_MATERIAL) {
        b.sideToMove = white ? BLACK : WHITE;
        b.keyHistory[b.ply - 1] = b.computeKey(b.sideToMove);
        const int nullDepth = d > 5 ? d - 4 : d - 3;
        const float nullScore = -alphaBeta(true, true, false, castlingBonusAtEntry, remaining - 1,
                                           -beta + NULL_WINDOW_WIDTH, -beta, nullDepth);
        b.sideToMove = white ? WHITE : BLACK;
        b.keyHistory[b.ply - 1] = key;
        if (nullScore >= beta) {
            // A stopped child returns its alpha, which looks like a fail-high here: store nothing.
            if (aborted) return alpha;
            tt.store(searchAge, key, NO_MOVE, BOUND_LOWER, NO_MOVE, d, nullScore);
            return nullScore;
        }
    }

    // Step 8. Moves: the table's moves first, before anything is generated.
    int* list = moveLists[ply];
    int count = inCheck ? 0 : loadStoredMoves(list, ttMove, ttSecond);
    bool storedStage = count > 0;
    if (!storedStage) {
        count = b.generateMoves(list, MOVE_LIST_LENGTH);
        const Move refutation = orderMoves(beta, count, d, remaining, list);
        if (refutation != NO_MOVE) {
            tt.store(searchAge, key, NO_MOVE, BOUND_LOWER, refutation, d, beta);
            return beta;
        }
        if (count == 0) {
            if (inCheck) {
                tt.store(searchAge, key, NO_MOVE, BOUND_UPPER, NO_MOVE, MATE_STORE_DEPTH, -MATE_SCORE);
                return -MATE_SCORE;
            }
            return 0.0f;  // stalemate, not stored
        }
    }

    // Step 9. Single reply.
    if (!storedStage && count == 1 && ply < 3 * iterationDepth) d++;

    // Step 10.
    bool noRights = b.castlingHistory[b.ply]->index == 0;

    // Step 11. Razor: far behind in a rich position, search one ply less.
    if (d == 3 && materialDiff + RAZOR_MARGIN < alpha && !extended && oppMaterial > RAZOR_OPPONENT_MATERIAL) d = 2;

    // Step 12. Futility estimates.
    float f1 = NO_FUTILITY;
    float f2 = NO_FUTILITY;
    if (d < 3) {
        float f = materialDiff + futilityMargin;
        if (f >= alpha && materialDiff <= alpha) f = evaluator.evaluate(-MATE_SCORE, beta) + FUTILITY_EVAL_MARGIN;
        f1 = f;
        f2 = f + EXT_FUTILITY_EXTRA;
    }
    const bool futilityOn = d < 3 && settings.useFutility && iterationDepth > 3;

    // Step 13. Move loop.
    float best = -MATE_SCORE;
    float a = alpha;
    Move bestMove = NO_MOVE;
    Move secondMove = NO_MOVE;
    bool raised = false;
    for (int i = 0; i < count; i++) {
        // 13.1
        const Move move = list[i];
        currentMove = move;

        // 13.2 Futility. A pruned move still bounds the node: its estimate, not a lost-king score, is what the
        // node may at most be worth through it, so a node whose moves are all pruned does not report a mate.
        bool pruned = false;
        if (futilityOn && !givesCheckFlag(move) && !b.threatensKing(move) && !isDangerousMove(move)) {
            const float gain = static_cast<float>(pieceUnits(moveCaptured(move)));
            if (d == 1 && gain + f1 < a) {
                pruned = true;
                if (gain + f1 > best) best = gain + f1;
            } else if (d == 2 && !extended && gain + f2 < a && settings.useExtFutility) {
                pruned = true;
                if (gain + f2 > best) best = gain + f2;
            }
        }

        if (!pruned) {
            // 13.3 Make the move with its castling score.
            const float bonusAfter = makeWithCastlingScore(move, noRights);

            // 13.4 Late-move reduction eligibility.
            const bool reducible = d > 2 && !raised && i >= LMR_FIRST_MOVE && !isCapture(move) && !inCheck &&
                                   !parentInCheck && !isPawnToLastTwoRanks(move) && !givesCheckFlag(move) &&
                                   a > -MATE_SCORE && settings.useLMR;

            // 13.5 Search the child. Windows are passed as (beta, alpha) of the child.
            float s;
            if (raised && i > 1 && settings.usePVS) {
                s = -alphaBeta(false, noRepetitionCheck, inCheck, bonusAfter, remaining - 1, -a, -a - PVS_WINDOW_WIDTH,
                               d - 1);
                if (s > a)
                    s = -alphaBeta(false, noRepetitionCheck, inCheck, bonusAfter, remaining - 1, -a, -beta, d - 1);
            } else if (reducible && ttBound != BOUND_LOWER) {
                const int r = d > 4 && history.value(ply, move) <= LMR_HISTORY_THRESHOLD ? 3 : 2;
                s = -alphaBeta(false, noRepetitionCheck, inCheck, bonusAfter, remaining - 1, -a, -beta, d - r);
                if (s > a)
                    s = -alphaBeta(false, noRepetitionCheck, inCheck, bonusAfter, remaining - 1, -a, -beta, d - 1);
            } else {
                s = -alphaBeta(false, noRepetitionCheck, inCheck, bonusAfter, remaining - 1, -a, -beta, d - 1);
            }

            // 13.6
            castlingBonus = castlingBonusAtEntry;
            b.unmakeMove();

            // 13.7 Stop test: unwind without storing anything.
            if (stopTest()) return a;

            // 13.8 Cut-off.
            if (s >= beta) {
                if (!isCapture(move)) killers.add(ply, move);
                history.reward(ply, historyWeight(i), move);
                tt.store(searchAge, key, bestMove, BOUND_LOWER, move, d, s);
                return s;
            }

            // 13.9
            if (s > best) {
                best = s;
                if (s > a) {
                    if (raised) secondMove = bestMove;
                    bestMove = move;
                    history.reward(ply, historyWeight(i), move);
                    a = s;
                    raised = true;
                }
            }
        }

        // 13.10 End of the table's moves: now generate the rest.
        if (storedStage && i == count - 1) {
            storedStage = false;
            const Move refutation = endStoredStage(beta, d, remaining, list, count, i + 1);
            if (refutation != NO_MOVE) {
                tt.store(searchAge, key, NO_MOVE, BOUND_LOWER, refutation, d, beta);
                return beta;
            }
        }
    }

    // Step 14. Fail-soft result.
    tt.store(searchAge, key, secondMove, raised ? BOUND_EXACT : BOUND_UPPER, bestMove, d, best);
    scoreValid = true;
    return best;
}
