#include "search/Search.h"

#include "eval/FloatToInt.h"

Search::Search(const Settings& s)
    : settings(s),
      tt(s.hashsize),
      quiesceTable(new TableEntry[QUIESCE_TABLE_SIZE]),
      moveLists(new int[MAX_SEARCH_PLY][MOVE_LIST_LENGTH]),
      orderScores(new float[MAX_SEARCH_PLY][MOVE_LIST_LENGTH]) {
    contempt = baseContempt = s.contempt;
    if (s.useBook) book = openBook(s.bookFile);
    // The rook and queen centralisation tables (`centre`) are filled always, whether or not the book is
    // used: without them two ordering terms would silently vanish when the book is switched off.
    for (int p = 0; p < MAX_SEARCH_PLY; p++) {
        for (int i = 0; i < MOVE_LIST_LENGTH; i++) {
            moveLists[p][i] = NO_MOVE;
            orderScores[p][i] = 0.0f;
        }
    }
    for (int i = 0; i < MAX_SEARCH_PLY + 2; i++) stack[i].ply = i - 1;
}

void Search::updateContempt(const ClockState& clock, const Board& b) {
    if (clock.increment == 0 && clock.movesPerSession == 0) {
        if (clock.opponentTime < SHORT_OPPONENT_CLOCK_MS) {
            contempt = baseContempt * SHORT_CLOCK_CONTEMPT_FACTOR;
        } else if (clock.opponentTime < LOW_OPPONENT_CLOCK_MS) {
            contempt = baseContempt * LOW_CLOCK_CONTEMPT_FACTOR;
        } else {
            contempt = baseContempt;
        }
    }
    if (clock.opponentTime > LOW_OPPONENT_CLOCK_MS && b.whiteMaterial + b.blackMaterial < ENDGAME_CONTEMPT_MATERIAL) {
        contempt = baseContempt / ENDGAME_CONTEMPT_DIVISOR;
    }
}

int Search::centipawns(float v) {
    if (v > -100.0f && v < 100.0f) return truncateToInt(v * 100.0f);
    // 100.0 itself is a win too: the sign must not flip at the boundary.
    return v >= 100.0f ? 99999 : -99999;
}

float Search::drawScore() const {
    const Colour toMove = board->sideToMove;
    return toMove == rootSide ? -contempt : contempt;
}

bool Search::ownsMove(Move move) const {
    const int piece = movePiece(move);
    return board->sideToMove == WHITE ? isWhitePiece(piece) : isBlackPiece(piece);
}

float Search::makeWithCastlingScore(Move move, bool& noRights) {
    Board& b = *board;
    const bool whiteMoved = b.sideToMove == WHITE;
    prefetchChild(move, false);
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

SearchProgress Search::progress(int depth, float score) const {
    SearchProgress p;
    p.depth = depth;
    p.selDepth = selDepth;
    p.score = score;
    p.whiteAtRoot = rootSide == WHITE;
    p.elapsedMs = time.elapsed();
    p.nodes = nodeCount + qNodeCount;
    return p;
}

void Search::reportIteration(int depth, float score) {
    if (reporter == nullptr) return;
    // A move that does not fit the position (a key collision) ends the walk instead of corrupting the board.
    Move pv[MAX_SEARCH_PLY];
    int length = 0;
    Board& b = *board;
    for (int k = 0; k < rootDepth && b.ply + 1 < MAX_PLY; k++) {
        const TableEntry* e = tt.probe(b.currentKey());
        if (e == nullptr || e->move == NO_MOVE || !b.isPlausibleMove(e->move)) break;
        pv[length++] = e->move;
        b.makeMove(e->move);
    }
    for (int k = length; k > 0; k--) b.unmakeMove();
    reporter->iterationEnded(progress(depth, score), pv, length);
}
