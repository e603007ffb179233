#include <cstdio>

#include "search/SearchHelpers.h"

namespace {
constexpr int LINE_BUFFER = 2048;  // 80 moves of at most 8 characters plus the statistics
}

void Search::printIterationLine(int depth, float score) {
    if (!postThinking) return;
    char line[LINE_BUFFER];
    int n = std::snprintf(line, sizeof line, "%d ", depth);
    n += lineStatistics(line + n, LINE_BUFFER - n, score);
    if (!playedBookMove) {
        // The principal variation, read back from the table by playing its moves. A move that does not fit the
        // position (a key collision) ends the walk instead of corrupting the board.
        Board& b = *board;
        int made = 0;
        for (int k = 0; k < iterationDepth && b.ply + 1 < MAX_PLY; k++) {
            const TableEntry* e = tt.probe(b.currentKey());
            if (e == nullptr || e->move == NO_MOVE || !b.isPlausibleMove(e->move)) break;
            const Move m = e->move;
            if (m > 0 && n < LINE_BUFFER - 16) {
                const std::string text = moveToText(m);  // short enough to stay in the string's own buffer
                n += std::snprintf(line + n, static_cast<size_t>(LINE_BUFFER - n), "%s ", text.c_str());
            }
            b.makeMove(m);
            made++;
        }
        while (made-- > 0) b.unmakeMove();
    }
    printLine(line);
}

void Search::startSearch(Board& rootBoard, int timeLimitMs) {
    board = &rootBoard;
    searchAge = static_cast<int16_t>(rootBoard.ply);
    evaluator.attach(rootBoard, this);
    timeLimit = timeLimitMs;
    nodeCount = 0;
    qNodeCount = 0;
    startTime = now();
    aborted = false;
    nextStopCheck = STOP_CHECK_INTERVAL;
    searchFinished = false;
    stopRequested = false;
}

Move Search::searchRoot(int timeLimitMs, int maxDepth, Board& rootBoard) {
    // Step 1.
    startSearch(rootBoard, timeLimitMs);
    Board& b = rootBoard;
    if (maxDepth > LAST_SEARCH_PLY) maxDepth = LAST_SEARCH_PLY;

    // Step 2. Book.
    playedBookMove = false;
    if (settings.useBook && book != nullptr && b.ply < 32) {
        const Move m = book->pickMove(b);
        chosenMove = m;
        if (m != NO_MOVE && b.isPlausibleMove(m)) {
            playedBookMove = true;
            rootScore = 0.0f;
            searchFinished = true;
            return m;
        }
    }

    // Step 3. Root moves; a single reply needs no search. With none (the game is over) there is nothing to
    // choose.
    int* list = moveLists[0];
    const int rootCount = b.generateMoves(list, MOVE_LIST_LENGTH);
    firstRootMove = rootCount > 0 ? list[0] : NO_MOVE;
    if (rootCount <= 1) {
        chosenMove = firstRootMove;
        searchFinished = true;
        return chosenMove;
    }

    // Step 4. The previous search's best move belongs to another position: forget it, so that a search
    // stopped before its first root move hands back no move rather than a stale one.
    bestRootMove = NO_MOVE;
    rootSide = b.whiteToMove ? Side::White : Side::Black;
    history.reset();
    evaluator.histogram.reset();

    // Steps 5 and 6. Iterative deepening.
    Move handBack = bestRootMove;
    // A board whose history is full cannot try a move: nothing to search.
    if (maxDepth >= FIRST_ITERATION_DEPTH && b.ply <= LAST_MOVABLE_PLY) {
        Move prevBest = bestRootMove;
        int instability = 0;
        bool finished = false;
        for (int d = FIRST_ITERATION_DEPTH; d <= maxDepth && !finished; d++) {
            const float result = rootIteration(d);

            // Iteration's end. 1-2: the line is printed also for a stopped iteration.
            float lineScore = rootScore;
            if (scoreValid) {
                rootScore = result;
                lineScore = result;
            }
            printIterationLine(d, lineScore);
            // 3.
            if (stopRequested) {
                handBack = bestRootMove;
                finished = true;
                break;
            }
            // 4.
            if (bestRootMove == NO_MOVE) bestRootMove = firstRootMove;
            chosenMove = bestRootMove;
            // 5. A mate either way cannot get better.
            if (rootScore == MATE_SCORE || rootScore == -MATE_SCORE) {
                searchFinished = true;
                return bestRootMove;
            }
            // 6.
            if (d <= FIRST_ITERATION_DEPTH) {
                prevBest = bestRootMove;
                continue;
            }
            // 7.
            const int64_t elapsed = now() - startTime;
            if (elapsed > timeLimit) {
                handBack = bestRootMove;
                finished = true;
                break;
            }
            // 8. Instability: a changing best move earns more time.
            if (bestRootMove != prevBest) {
                instability += d;
            } else {
                instability = (2 * instability) / 3;
            }
            prevBest = bestRootMove;
            // 9.
            if (elapsed <= timeLimit / 3) continue;
            // 10.
            if (instability != 0) {
                if (instability >= d) {
                    instability = d / 2;
                    timeLimit = static_cast<int>((static_cast<int64_t>(timeLimit) * 5) / 4);
                }
                continue;
            }
            // 11. A settled capture: spend less of what is left.
            if (bestRootMove > 0 && isCapture(bestRootMove)) {
                timeLimit = static_cast<int>(timeLimit - (timeLimit - elapsed) / 3);
                char line[32];
                std::snprintf(line, sizeof line, " new=%d", timeLimit);
                printLine(line);
                instability = d - 1;
            }
            // 12. (prevBest is already the best move.)
        }
        if (!finished) handBack = prevBest;
    }

    // Step 7. End.
    if (handBack <= 0) {
        chosenMove = NO_MOVE;
        bestRootMove = firstRootMove;
    } else {
        chosenMove = handBack;
    }
    searchFinished = true;
    return chosenMove;
}

float Search::rootIteration(int d) {
    Board& b = *board;
    // 1.
    castlingBonus = 0.0f;
    iterationDepth = d;
    const bool inCheck = b.isInCheck();
    int* list = moveLists[0];
    const uint64_t key = b.currentKey();

    // 2. The table's moves first.
    const TableEntry* entry = tt.probe(key);
    int count = (entry == nullptr || inCheck) ? 0 : loadStoredMoves(list, entry->move, entry->secondMove);
    bool storedStage = count > 0;
    if (!storedStage) {
        count = b.generateMoves(list, MOVE_LIST_LENGTH);
        const Move m = orderMoves(MATE_SCORE, count, d, d, list);
        if (m != NO_MOVE) {
            tt.store(searchAge, key, NO_MOVE, BOUND_LOWER, m, d, MATE_SCORE);
            bestRootMove = m;
            scoreValid = true;
            return MATE_SCORE;
        }
    }

    // 3.
    if (count == 0) {
        scoreValid = true;
        if (inCheck) {
            tt.store(searchAge, key, NO_MOVE, BOUND_UPPER, NO_MOVE, MATE_STORE_DEPTH, -MATE_SCORE);
            return -MATE_SCORE;
        }
        return 0.0f;
    }

    // 4. The root loop: full window, no aspiration.
    float best = -MATE_SCORE;
    Move bestMove = NO_MOVE;
    Move secondMove = NO_MOVE;
    bool raised = false;
    bool noRights = b.castlingHistory[b.ply]->index == 0;
    for (int i = 0; i < count; i++) {
        // 4.1
        const Move move = list[i];
        currentMove = move;
        const float bonusAfter = makeWithCastlingScore(move, noRights);

        // 4.2
        const bool reducible = d > 2 && i >= (raised ? ROOT_LMR_FIRST_MOVE_RAISED : LMR_FIRST_MOVE) &&
                               !isCapture(move) && !inCheck && !isPromotion(move) && !givesCheckFlag(move) &&
                               best > -MATE_SCORE && settings.useLMR;

        // 4.3 Children get (beta, alpha) = (-best, -MATE_SCORE) unless scouting.
        float s;
        if (raised && i > 1 && settings.usePVS) {
            s = -alphaBeta(false, false, inCheck, bonusAfter, d - 1, -best, -best - PVS_WINDOW_WIDTH, d - 1);
            if (s > best) s = -alphaBeta(false, false, inCheck, bonusAfter, d - 1, -best, -MATE_SCORE, d - 1);
        } else if (reducible) {
            const int r = d > 4 && history.value(0, move) <= LMR_HISTORY_THRESHOLD ? 3 : 2;
            s = -alphaBeta(false, false, inCheck, bonusAfter, d - 1, -best, -MATE_SCORE, d - r);
            if (s > best) s = -alphaBeta(false, false, inCheck, bonusAfter, d - 1, -best, -MATE_SCORE, d - 1);
        } else {
            s = -alphaBeta(false, false, inCheck, bonusAfter, d - 1, -best, -MATE_SCORE, d - 1);
        }

        // 4.4
        castlingBonus = 0.0f;
        b.unmakeMove();

        // 4.5 Stop: keep what the completed root moves showed.
        if (stopTest()) {
            if (i > 0) {
                tt.store(searchAge, key, secondMove, BOUND_LOWER, bestMove, d, best);
                scoreValid = true;
            } else {
                scoreValid = false;
            }
            return best;
        }

        // 4.6 A mate.
        if (s >= MATE_SCORE) {
            if (!isCapture(move)) killers.add(0, move);
            history.reward(0, historyWeight(i), move);
            tt.store(searchAge, key, bestMove, BOUND_LOWER, move, d, MATE_SCORE);
            bestRootMove = move;
            scoreValid = true;
            return MATE_SCORE;
        }

        // 4.7 A new best move.
        if (s > best) {
            if (raised) secondMove = bestMove;
            best = s;
            bestRootMove = move;
            if (i > 0 && d > 2 && postThinking) {
                char line[LINE_BUFFER];
                int n = std::snprintf(line, sizeof line, "%d ", d);
                n += lineStatistics(line + n, LINE_BUFFER - n, s);
                const std::string text = moveToText(move);
                std::snprintf(line + n, static_cast<size_t>(LINE_BUFFER - n), "%s   (%d/%d)", text.c_str(), i + 1,
                              count);
                printLine(line);
            }
            bestMove = move;
            history.reward(0, historyWeight(i), move);
            raised = true;
        }

        // 4.8 End of the table's moves.
        if (storedStage && i == count - 1) {
            storedStage = false;
            const Move m = endStoredStage(MATE_SCORE, d, d, list, count, i + 1);
            if (m != NO_MOVE) {
                tt.store(searchAge, key, NO_MOVE, BOUND_LOWER, m, d, MATE_SCORE);
                bestRootMove = m;
                scoreValid = true;
                return MATE_SCORE;
            }
        }
    }

    // 5.
    tt.store(searchAge, key, secondMove, raised ? BOUND_EXACT : BOUND_UPPER, bestMove, d, best);
    scoreValid = true;
    return best;
}
