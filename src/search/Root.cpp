#include "search/Worker.h"

void Worker::startSearch() {
    searchAge = static_cast<int16_t>(board->ply);
    evaluator.attach(*board, this);
    nodeLimit = shared.nodeLimit < shared.nodeCeiling ? shared.nodeLimit : shared.nodeCeiling;
    nodeCount = 0;
    qNodeCount = 0;
    selDepth = 0;
    aborted = false;
    nextStopCheck = STOP_CHECK_INTERVAL;
    publishedNodes = 0;
    nextProgressMs = PROGRESS_REPORT_MS;
    searchFinished = false;
    pvLines[1].length = 0;
    resetLiveStatus();
}

Move Worker::searchRoot(int maxDepth) {
    startSearch();
    Board& b = *board;
    if (maxDepth > LAST_SEARCH_PLY) maxDepth = LAST_SEARCH_PLY;
    const auto finish = [this](Move move) {
        searchFinished = true;
        if (reporter != nullptr) reporter->searchEnded(move);
        return move;
    };
    rootMoves.clear();

    // Step 1. Book: a move from it is played without a search while the game is young.
    playedBookMove = false;
    if (settings.useBook && bookAllowed && shared.book != nullptr && b.ply < BOOK_PLY_LIMIT) {
        const Move m = shared.book->pickMove(b);
        chosenMove = m;
        if (m != NO_MOVE && b.isPlausibleMove(m)) {
            playedBookMove = true;
            rootScore = 0.0f;
            return finish(m);
        }
    }

    // Step 2. Root moves; a single reply needs no search. With none (the game is over) there is nothing to
    // choose.
    int* list = moveLists[0];
    const int rootCount = b.generateMoves(list, MOVE_LIST_LENGTH);
    firstRootMove = rootCount > 0 ? list[0] : NO_MOVE;
    for (int i = 0; i < rootCount; i++) rootMoves.add(list[i]);
    live.moveCount = rootCount;
    if (rootCount <= 1) {
        chosenMove = firstRootMove;
        return finish(chosenMove);
    }
    // Moves the search must leave out; a single move left needs no search either.
    restricted = false;
    if (!shared.searchMoves.empty()) {
        int allowed = 0;
        Move only = NO_MOVE;
        for (int i = 0; i < rootMoves.count; i++) {
            RootMove& r = rootMoves.moves[i];
            r.excluded = true;
            for (const Move m : shared.searchMoves)
                if (sameMove(m, r.move)) r.excluded = false;
            if (!r.excluded) {
                allowed++;
                only = r.move;
            }
        }
        restricted = allowed < rootMoves.count;
        if (allowed == 0) {
            for (int i = 0; i < rootMoves.count; i++) rootMoves.moves[i].excluded = false;
            restricted = false;
        } else if (allowed == 1) {
            chosenMove = only;
            return finish(chosenMove);
        }
    }

    // Step 3. The previous search's best move belongs to another position: forget it, so that a search
    // stopped before its first root move hands back no move rather than a stale one.
    bestRootMove = NO_MOVE;
    rootSide = b.sideToMove;
    history.reset();
    evaluator.histogram.reset();

    // Step 4. Iterative deepening. A board whose history is full cannot try a move: nothing to search.
    Move handBack = bestRootMove;
    if (maxDepth >= FIRST_ITERATION_DEPTH && b.ply <= LAST_MOVABLE_PLY) {
        Move prevBest = bestRootMove;
        int instability = 0;
        bool finished = false;
        for (int d = FIRST_ITERATION_DEPTH; d <= maxDepth && !finished; d++) {
            if (skipsDepth(d)) continue;
            const float result = rootIteration(d);

            // The iteration is reported also when it was stopped, with the last valid score.
            float lineScore = rootScore;
            if (scoreValid) {
                rootScore = result;
                lineScore = result;
            }
            if (shared.multiPV > 1 && isMain()) {
                reportLines(d, lineScore);
            } else {
                reportIteration(d, lineScore);
            }
            if (shared.stop) {
                handBack = bestRootMove;
                finished = true;
                break;
            }
            if (bestRootMove == NO_MOVE) bestRootMove = firstRootMove;
            chosenMove = bestRootMove;
            // A mate either way cannot get better.
            if (rootScore == MATE_SCORE || rootScore == -MATE_SCORE) return finish(bestRootMove);
            // The clock is the main worker's to manage; a helper deepens until the search stops.
            if (!isMain()) continue;
            // The first iteration always leads to a second.
            if (d <= FIRST_ITERATION_DEPTH) {
                prevBest = bestRootMove;
                continue;
            }
            const int64_t elapsed = time.elapsed();
            if (elapsed > time.optimum()) {
                handBack = bestRootMove;
                finished = true;
                break;
            }
            // Instability: a best move that keeps changing earns more time, a settled one decays.
            if (bestRootMove != prevBest) {
                instability += d;
            } else {
                instability = (2 * instability) / 3;
            }
            prevBest = bestRootMove;
            // Within the first third of the limit another iteration always fits.
            if (elapsed <= time.optimum() / 3) continue;
            if (instability != 0) {
                if (instability >= d) {
                    instability = d / 2;
                    time.extend();
                }
                continue;
            }
            // A settled capture: spend less of what is left.
            if (bestRootMove != NO_MOVE && isCapture(bestRootMove)) {
                const int newLimit = time.cutForSettledMove(elapsed);
                if (reporter != nullptr) reporter->timeLimitChanged(newLimit);
                instability = d - 1;
            }
        }
        if (!finished) handBack = prevBest;
    }

    // Step 5. Hand back the best move of the last finished iteration.
    if (handBack == NO_MOVE) {
        chosenMove = NO_MOVE;
        bestRootMove = firstRootMove;
    } else {
        chosenMove = handBack;
    }
    return finish(chosenMove);
}

float Worker::rootIteration(int d) {
    lineCount = 0;
    Move first = NO_MOVE;
    const float result = rootLine(d, 0, first);
    lineBests[lineCount++] = first;
    // Further lines (MultiPV): the main worker only; helpers fill the table for the first.
    const int lines = isMain() ? shared.multiPV : 1;
    for (int line = 1; line < lines && first != NO_MOVE && !aborted; line++) {
        RootMove* taken = rootMoves.find(lineBests[lineCount - 1]);
        if (taken == nullptr) break;
        taken->taken = true;
        Move next = NO_MOVE;
        rootLine(d, line, next);
        if (next == NO_MOVE || aborted) break;
        lineBests[lineCount++] = next;
    }
    for (int k = 0; k < rootMoves.count; k++) rootMoves.moves[k].taken = false;
    return result;
}

float Worker::rootLine(int d, int line, Move& lineBest) {
    Board& b = *board;
    SearchStack* ss = stackAt(0);
    castlingBonus = 0.0f;
    rootDepth = d;
    const bool inCheck = b.isInCheck();
    const uint64_t key = b.currentKey();
    ss->castlingBonusAtEntry = 0.0f;

    const TableProbe entry = tt.probe(key);
    MovePicker picker(*this, ss, entry != nullptr ? entry->move : NO_MOVE,
                      entry != nullptr ? entry->secondMove : NO_MOVE, inCheck, MATE_SCORE, d);
    if (picker.refutation() != NO_MOVE) {
        tt.store(searchAge, key, NO_MOVE, BOUND_LOWER, picker.refutation(), d, MATE_SCORE);
        bestRootMove = picker.refutation();
        pvLines[2].length = 0;  // the table's verdict: no line below it
        recordRootMove(bestRootMove, MATE_SCORE);
        scoreValid = true;
        return MATE_SCORE;
    }
    if (picker.count() == 0) {
        scoreValid = true;
        if (inCheck) {
            tt.store(searchAge, key, NO_MOVE, BOUND_UPPER, NO_MOVE, MATE_STORE_DEPTH, -MATE_SCORE);
            return -MATE_SCORE;
        }
        return 0.0f;
    }

    // The root loop: full window, no aspiration. The first line of an unrestricted search is the plain search:
    // it stores for the root and chooses the move to play.
    const bool plain = line == 0 && !restricted;
    const bool filtered = line > 0 || restricted;
    float best = -MATE_SCORE;
    Move bestMove = NO_MOVE;
    Move secondMove = NO_MOVE;
    bool raised = false;
    int completed = 0;  // root moves searched to the end in this line
    bool noRights = b.castlingHistory[b.ply]->index == 0;
    for (Move move = picker.next(); move != NO_MOVE; move = picker.next()) {
        if (filtered && !rootMoves.searchable(move)) continue;
        const int i = picker.index();
        lastTried = move;
        if (reporter != nullptr && time.elapsed() >= PROGRESS_REPORT_MS) {
            reporter->rootMoveStarted(progress(d, rootScore), move, i + 1);
        }
        live.depth.store(d, std::memory_order_relaxed);
        live.moveIndex.store(i, std::memory_order_relaxed);
        live.move.store(move, std::memory_order_relaxed);
        const float bonusAfter = makeWithCastlingScore(move, noRights);
        enterChild(ss, move, inCheck, bonusAfter);

        // Late-move reduction: quiet late moves get a shallower search first; once a move has raised alpha
        // the root waits longer before it reduces.
        const bool reducible = d >= LMR_MIN_DEPTH && i >= (raised ? ROOT_LMR_FIRST_MOVE_RAISED : LMR_FIRST_MOVE) &&
                               !isCapture(move) && !inCheck && !isPromotion(move) && !givesCheckFlag(move) &&
                               best > -MATE_SCORE && settings.useLMR;

        float s;
        if (raised && i > 1 && settings.usePVS) {
            // Scout with a null window; only a move that beats the best gets the full window.
            s = -alphaBeta(ss + 1, -best - PVS_WINDOW_WIDTH, -best, d - 1);
            if (s > best) {
                prepareResearch(ss);
                s = -alphaBeta(ss + 1, -MATE_SCORE, -best, d - 1);
            }
        } else if (reducible) {
            const int r = d >= LMR_DEEP_DEPTH && history.value(0, move) <= LMR_HISTORY_THRESHOLD ? LMR_REDUCTION_DEEP
                                                                                                 : LMR_REDUCTION;
            s = -alphaBeta(ss + 1, -MATE_SCORE, -best, d - r);
            if (s > best) {
                prepareResearch(ss);
                s = -alphaBeta(ss + 1, -MATE_SCORE, -best, d - 1);
            }
        } else {
            s = -alphaBeta(ss + 1, -MATE_SCORE, -best, d - 1);
        }

        castlingBonus = 0.0f;
        b.unmakeMove();

        // Stop: keep what the completed root moves showed.
        if (stopTest()) {
            if (line > 0) return best;
            if (completed > 0) {
                if (plain) tt.store(searchAge, key, secondMove, BOUND_LOWER, bestMove, d, best);
                scoreValid = true;
            } else {
                scoreValid = false;
            }
            return best;
        }
        completed++;

        // A mate: nothing can be better.
        if (s >= MATE_SCORE) {
            if (!isCapture(move)) addKiller(ss, move);
            history.reward(0, historyWeight(i), move);
            recordRootMove(move, MATE_SCORE);
            lineBest = move;
            if (line > 0) return MATE_SCORE;
            if (plain) tt.store(searchAge, key, bestMove, BOUND_LOWER, move, d, MATE_SCORE);
            bestRootMove = move;
            scoreValid = true;
            return MATE_SCORE;
        }

        if (s > best) {
            if (raised) secondMove = bestMove;
            best = s;
            recordRootMove(move, s);
            lineBest = move;
            if (line == 0) {
                bestRootMove = move;
                if (i > 0 && d > FIRST_ITERATION_DEPTH && reporter != nullptr) {
                    reporter->newBestMove(progress(d, s), move, i, picker.count());
                }
            }
            bestMove = move;
            history.reward(0, historyWeight(i), move);
            raised = true;
        }
    }
    if (picker.refutation() != NO_MOVE) {
        tt.store(searchAge, key, NO_MOVE, BOUND_LOWER, picker.refutation(), d, MATE_SCORE);
        bestRootMove = picker.refutation();
        pvLines[2].length = 0;  // the table's verdict: no line below it
        recordRootMove(bestRootMove, MATE_SCORE);
        scoreValid = true;
        return MATE_SCORE;
    }

    if (line > 0) return best;
    if (plain) tt.store(searchAge, key, secondMove, raised ? BOUND_EXACT : BOUND_UPPER, bestMove, d, best);
    scoreValid = true;
    return best;
}
