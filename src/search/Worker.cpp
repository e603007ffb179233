/*
 * Holds one search thread's setup and the small pieces its search uses. The constructor binds the
 * shared table, clock and settings, allocates every per-ply table once and resets the move lists
 * and stack. Around it are score conversion, the contempt-based draw score, making a move while
 * tracking the castling score, and the progress, iteration and MultiPV reports. Those reports read
 * the root moves that recordRootMove fills from the principal variation of ply 1. skipsDepth
 * spreads the helpers over different depths.
 */
#include "search/Worker.h"

#include "eval/FloatToInt.h"

Worker::Worker(SharedState& sharedState)
    : shared(sharedState),
      settings(sharedState.settings),
      tt(sharedState.tt),
      time(sharedState.time),
      quiesceTable(new TableEntry[QUIESCE_TABLE_SIZE]),
      moveLists(new int[MAX_SEARCH_PLY][MOVE_LIST_LENGTH]),
      orderScores(new float[MAX_SEARCH_PLY][MOVE_LIST_LENGTH]),
      ownBoard(std::make_unique<Board>()),
      pvLines(new PvLine[MAX_SEARCH_PLY + 2]) {
    board = ownBoard.get();
    messages = &shared.messages;
    // The rook and queen centralisation tables (`centre`) are filled always, whether or not the book is
    // used: without them two ordering terms would silently vanish when the book is switched off.
    for (int p = 0; p < MAX_SEARCH_PLY; p++) {
        for (int i = 0; i < MOVE_LIST_LENGTH; i++) {
            moveLists[p][i] = NO_MOVE;
            orderScores[p][i] = 0.0f;
        }
    }
    // Entry i is ply i - 1, matching stackAt(ply) = &stack[ply + 1], so stack[0] is the root's
    // parent at ply -1.
    for (int i = 0; i < MAX_SEARCH_PLY + 2; i++) stack[i].ply = i - 1;
}

int centipawns(float v) {
    // Scores strictly between -100 and 100 pawns are scaled to centipawns; anything at or beyond
    // is reported as ±99999.
    if (v > -100.0f && v < 100.0f) return truncateToInt(v * 100.0f);
    // 100.0 itself is a win too: the sign must not flip at the boundary.
    return v >= 100.0f ? 99999 : -99999;
}

float Worker::drawScore() const {
    const Colour toMove = board->sideToMove;
    // Either sign means the same to the root side: with contempt 0.2 and White at the root, a draw
    // scores -0.2 where White moves and +0.2 where Black moves.
    return toMove == rootSide ? -shared.contempt : shared.contempt;
}

bool Worker::ownsMove(Move move) const {
    const int piece = movePiece(move);
    return board->sideToMove == WHITE ? isWhitePiece(piece) : isBlackPiece(piece);
}

float Worker::makeWithCastlingScore(Move move, bool& noRights) {
    Board& b = *board;
    const bool whiteMoved = b.sideToMove == WHITE;
    // The prefetch comes before makeMove because it computes the child key from the board as it
    // stands before the move.
    prefetchChild(move, false);
    b.makeMove(move);
    const bool castles = isCastle(move);
    if (castles) castlingBonus += whiteMoved ? CASTLING_STEP : -CASTLING_STEP;
    if (!noRights) {
        // Giving up castling without castling costs the line half a pawn; once one move at this node has
        // paid it, later moves here are not examined.
        const CastlingRights& before = *b.castlingHistory[b.ply - 1];
        const CastlingRights& after = *b.castlingHistory[b.ply];
        // Only losing both rights at once costs the penalty, so giving up one side costs nothing;
        // castling itself, which also drops both, has already earned its bonus instead.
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

SearchProgress Worker::progress(int depth, float score) {
    SearchProgress p;
    p.depth = depth;
    p.selDepth = selDepth;
    p.score = score;
    p.whiteAtRoot = rootSide == WHITE;
    p.elapsedMs = time.elapsed();
    p.nodes = publishNodes();
    p.root = board;
    return p;
}

void Worker::reportIteration(int depth, float score) {
    if (reporter == nullptr) return;
    SearchProgress p = progress(depth, score);
    p.hashfull = tt.hashfull();
    const RootMove* best = rootMoves.find(bestRootMove);
    if (best == nullptr) {
        reporter->iterationEnded(p, nullptr, 0);
    } else {
        reporter->iterationEnded(p, best->pv.moves, best->pv.length);
    }
}

void Worker::reportProgress() {
    const int64_t elapsed = time.elapsed();
    if (elapsed < nextProgressMs) return;
    // Reports fall on multiples of the interval: with an interval of 1000, a test at 2300 ms
    // reports and schedules the next for 3000.
    nextProgressMs = (elapsed / PROGRESS_REPORT_MS + 1) * PROGRESS_REPORT_MS;
    SearchProgress p = progress(rootDepth, rootScore);
    p.hashfull = tt.hashfull();
    // No null check here: stopTest calls this only when a reporter is set.
    reporter->stillSearching(p);
}

void Worker::reportLines(int depth, float firstScore) {
    if (reporter == nullptr) return;
    // Best first; lines of equal score keep the order they were searched in.
    int order[MAX_MULTI_PV];
    float scores[MAX_MULTI_PV];
    int n = 0;
    for (int k = 0; k < lineCount; k++) {
        const RootMove* r = rootMoves.find(lineBests[k]);
        if (r == nullptr) continue;
        const float score = k == 0 ? firstScore : r->score;
        int at = n++;
        // Insertion by descending score: scores 0.3, 0.5, 0.3 give the order 1, 0, 2.
        for (; at > 0 && scores[at - 1] < score; at--) {
            order[at] = order[at - 1];
            scores[at] = scores[at - 1];
        }
        order[at] = k;
        scores[at] = score;
    }
    const int hashfull = tt.hashfull();
    for (int k = 0; k < n; k++) {
        // Every index in order came from a move the first loop found, so r is not null here.
        const RootMove* r = rootMoves.find(lineBests[order[k]]);
        SearchProgress p = progress(depth, scores[k]);
        p.hashfull = hashfull;
        p.line = k + 1;
        reporter->iterationEnded(p, r->pv.moves, r->pv.length);
    }
}

void Worker::recordRootMove(Move move, float score) {
    RootMove* r = rootMoves.find(move);
    if (r == nullptr) return;
    r->score = score;
    r->depth = rootDepth;
    r->pv.moves[0] = move;
    const PvLine& child = pvLines[2];  // the line of the root's child, ply 1
    for (int k = 0; k < child.length; k++) r->pv.moves[k + 1] = child.moves[k];
    r->pv.length = child.length + 1;
}

bool Worker::skipsDepth(int depth) const {
    if (isMain()) return false;
    const int i = (index - 1) % HELPER_SKIP_PATTERNS;
    // For pattern size 2, phase 0 and ply 0, depths 2 and 3 give an odd quotient and are skipped,
    // while 4 and 5 are searched.
    return ((depth + board->ply + HELPER_SKIP_PHASE[i]) / HELPER_SKIP_SIZE[i]) % 2 != 0;
}
