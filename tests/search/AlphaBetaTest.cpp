#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SearchTestSupport.h"

namespace {
const char* const OPENING = "r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4";
const Move QUIET_BLACK = makeMoveCode(9, 2, 8, 2, BLACK_ROOK, 0);  // stands for "the move that led here"

float search(SearchFixture& f, int ply, int depth, float alpha, float beta, bool parentInCheck = false,
             bool afterNullMove = false, bool belowNullMove = false) {
    return f.search->alphaBeta(f.nodeAt(ply, parentInCheck, afterNullMove, belowNullMove), alpha, beta, depth);
}

TEST(AlphaBeta, MateStalemateAndInsufficientMaterial) {
    struct Case {
        const char* name;
        const char* fen;
        Move lastMove;
        int depth;
        float result;
        bool stored;  // as a depth-79 upper bound
    } cases[] = {
        {"checkmated, full width", "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",
         makeMoveCode(9, 5, 5, 9, BLACK_QUEEN, 0), 2, -MATE_SCORE, true},
        {"checkmated, at the horizon", "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",
         makeMoveCode(9, 5, 5, 9, BLACK_QUEEN, 0), 0, -MATE_SCORE, true},
        {"stalemate", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", makeMoveCode(6, 7, 8, 7, WHITE_QUEEN, 0), 2, 0.0f, false},
        {"bare minor pieces after a capture", "8/8/4k3/8/8/2n5/3BK3/8 w - - 0 1",
         makeMoveCode(6, 5, 4, 4, BLACK_KNIGHT, WHITE_PAWN), 3, 0.0f, false},
    };
    for (const Case& c : cases) {
        SearchFixture f(c.fen);
        f.lastMove = c.lastMove;
        EXPECT_EQ(search(f, 3, c.depth, -1.0f, 1.0f), c.result) << c.name;
        const TableProbe e = f.search->tt.probe(f.board->currentKey());
        EXPECT_EQ(e != nullptr, c.stored) << c.name;
        if (e != nullptr) {
            EXPECT_EQ(e->depth, 79);
            EXPECT_EQ(e->bound, BOUND_UPPER);
            EXPECT_EQ(e->score, -MATE_SCORE);
        }
    }
}

TEST(AlphaBeta, RepetitionScoresContemptForTheSideThatWouldDraw) {
    struct Case {
        Colour rootSide;
        bool belowNullMove;
        float result;  // NAN: searched normally
    } cases[] = {{WHITE, false, -0.75f}, {BLACK, false, 0.75f}, {WHITE, true, NAN}};
    for (const Case& c : cases) {
        SearchFixture f("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        Board& b = *f.board;
        for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8"}) b.makeMove(parseCoordinates(b, m));
        Worker& s = *f.search;
        s.rootSide = c.rootSide;
        f.lastMove = b.moveHistory[b.ply - 1];
        const float v = search(f, 4, 2, -5.0f, 5.0f, false, false, c.belowNullMove);
        if (std::isnan(c.result)) {
            EXPECT_GT(s.nodeCount, 1) << "below a null move the position is searched";
        } else {
            EXPECT_EQ(v, c.result);
            EXPECT_EQ(s.nodeCount, 1);
        }
    }
}

TEST(AlphaBeta, NullMoveConditionsAndDepths) {
    // With beta far below the position's worth a tried null move fails high: the node is stored as a lower bound
    // without a move, and the null move's child under the key of the same position with the other side to move,
    // at the child's depth.
    struct Case {
        const char* name;
        const char* fen;
        Move lastMove;
        int ply, depth;
        bool parentInCheck, afterNullMove;
        int childDepth;  // -1: no null move
    } cases[] = {
        {"d = 6", OPENING, QUIET_BLACK, 2, 6, false, false, 2},
        {"d = 5", OPENING, QUIET_BLACK, 2, 5, false, false, 2},
        {"d = 4", OPENING, QUIET_BLACK, 2, 4, false, false, 1},
        {"ply 1", OPENING, QUIET_BLACK, 1, 6, false, false, -1},
        {"twice in a row", OPENING, QUIET_BLACK, 2, 6, false, true, -1},
        {"parent in check, d = 4", OPENING, QUIET_BLACK, 2, 4, true, false, -1},
        {"parent in check, d = 5", OPENING, QUIET_BLACK, 2, 5, true, false, 2},
        {"in check", "rnbqk1nr/pppp1ppp/8/4p3/1b1P4/8/PPP1PPPP/RNBQKBNR w KQkq - 1 3",
         makeMoveCode(9, 7, 5, 3, BLACK_BISHOP, 0), 2, 6, false, false, -1},
        {"11.0 of material", "4k3/pppppppp/8/8/8/8/PPPPPP2/R3K3 w - - 0 1", QUIET_BLACK, 2, 6, false, false, -1},
        {"12.0 of material", "4k3/pppppppp/8/8/8/8/PPPPPPP1/R3K3 w - - 0 1", QUIET_BLACK, 2, 6, false, false, 2},
        {"after a capture, not a pawn ahead of beta", OPENING, makeMoveCode(8, 3, 7, 4, BLACK_PAWN, WHITE_BISHOP), 2, 6,
         false, false, -1},
    };
    for (const Case& c : cases) {
        SearchFixture f(c.fen);
        f.lastMove = c.lastMove;
        Board& b = *f.board;
        const uint64_t nullKey = b.computeKey(opposite(b.sideToMove));
        const float beta = isCapture(c.lastMove) ? 0.5f : -4.0f;
        search(f, c.ply, c.depth, beta - 1.0f, beta, c.parentInCheck, c.afterNullMove);
        const TableProbe node = f.search->tt.probe(b.currentKey());
        ASSERT_NE(node, nullptr) << c.name;
        const bool nullMoveFailedHigh = node->bound == BOUND_LOWER && node->move == NO_MOVE;
        EXPECT_EQ(nullMoveFailedHigh, c.childDepth >= 0) << c.name;
        if (c.childDepth >= 0) {
            const TableProbe child = f.search->tt.probe(nullKey);
            ASSERT_NE(child, nullptr) << c.name;
            EXPECT_EQ(child->depth, c.childDepth) << c.name;
            EXPECT_EQ(node->depth, c.depth) << c.name;
        }
    }
}

TEST(AlphaBeta, Extensions) {
    // The node stores its result at its (possibly extended) depth.
    struct Case {
        const char* name;
        const char* fen;
        Move lastMove;
        int ply, depth;
        bool parentInCheck;
        int storedDepth;
    } cases[] = {
        {"parent in check at ply 3", OPENING, QUIET_BLACK, 3, 2, true, 3},
        {"parent in check at ply 2", OPENING, QUIET_BLACK, 2, 2, true, 2},
        {"single reply", "k7/8/1K6/8/8/8/8/7R b - - 0 1", makeMoveCode(5, 3, 7, 3, WHITE_KING, 0), 2, 1, false, 2},
        {"pawn to the seventh at the horizon", "4k3/1P6/8/8/8/8/8/4K3 b - - 0 1",
         makeMoveCode(7, 3, 8, 3, WHITE_PAWN, 0), 2, 0, false, 1},
    };
    for (const Case& c : cases) {
        SearchFixture f(c.fen);
        f.lastMove = c.lastMove;
        search(f, c.ply, c.depth, -10.0f, 10.0f, c.parentInCheck);
        const TableProbe e = f.search->tt.probe(f.board->currentKey());
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_EQ(e->depth, c.storedDepth) << c.name;
    }
}

TEST(AlphaBeta, LateMovesAreReducedButNotTheFirstFiveNorAfterAlphaWasRaised) {
    struct Case {
        const char* name;
        float beta, alpha;
        bool expectReductions;
    } cases[] = {{"all moves fail low", 6.0f, 5.0f, true}, {"alpha raised by the first move", 6.0f, -6.0f, false}};
    for (const Case& c : cases) {
        Settings settings = quietSettings();
        settings.hashsize = 16;
        settings.usePVS = false;
        SearchFixture f(OPENING, settings);
        Board& b = *f.board;
        f.lastMove = QUIET_BLACK;
        search(f, 2, 5, c.alpha, c.beta);
        const int* list = f.search->moveLists[2];
        int reduced = 0;
        for (int i = 0; list[i] != NO_MOVE && i < MAX_MOVES; i++) {
            b.makeMove(list[i]);
            const TableProbe e = f.search->tt.probe(b.currentKey());
            b.unmakeMove();
            ASSERT_NE(e, nullptr) << c.name << " move " << i;
            if (e->depth < 4) {
                EXPECT_GE(i, 5) << c.name;
                EXPECT_EQ(e->depth, 2) << c.name;
                reduced++;
            }
        }
        EXPECT_EQ(reduced > 0, c.expectReductions) << c.name;
    }
}

TEST(AlphaBeta, CutOffFoundByMoveOrderingIsStored) {
    Settings settings = quietSettings();
    settings.useNullMove = false;
    SearchFixture f(OPENING, settings);
    Board& b = *f.board;
    f.lastMove = QUIET_BLACK;
    const Move m = parseCoordinates(b, "b5c6");
    b.makeMove(m);
    f.search->tt.store(1, b.currentKey(), NO_MOVE, BOUND_EXACT, NO_MOVE, 9, -2.0f);
    b.unmakeMove();
    EXPECT_EQ(search(f, 2, 3, -0.5f, 0.5f), 0.5f);
    const TableProbe e = f.search->tt.probe(b.currentKey());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->move, m);
    EXPECT_EQ(e->bound, BOUND_LOWER);
    EXPECT_EQ(e->depth, 3);
    EXPECT_EQ(e->score, 0.5f);
    EXPECT_EQ(f.search->nodeCount, 1);
}

TEST(AlphaBeta, StopUnwindsWithoutStoring) {
    // With beta below the position's worth a null move is tried first and its deep child is where the stop
    // arrives: the alpha it returns must not pass for a fail-high. With beta above it the stop arrives in the
    // move loop.
    const char* fen = "rnbqkb1r/pppppppp/5n2/8/8/5N2/PPPPPPPP/RNBQKB1R w KQkq - 2 2";
    struct Case {
        float beta;
        int depth;
    } cases[] = {{-0.3f, 12}, {0.3f, 8}};
    for (const Case& c : cases) {
        SearchFixture f(fen);
        Worker& s = *f.search;
        f.lastMove = makeMoveCode(9, 8, 7, 7, BLACK_KNIGHT, 0);
        s.time.start(-1);  // the first stop test stops
        const float alpha = c.beta - 0.5f;
        EXPECT_EQ(search(f, 2, c.depth, alpha, c.beta), alpha) << c.beta;
        EXPECT_TRUE(f.shared->stop);
        EXPECT_GE(s.nodeCount, STOP_CHECK_INTERVAL);
        EXPECT_LT(s.nodeCount, 2 * STOP_CHECK_INTERVAL) << "the first clock reading past the interval stops";
        EXPECT_EQ(s.tt.probe(f.board->currentKey()), nullptr) << c.beta;
        EXPECT_EQ(f.board->toFen(), fen) << "the board is left as it was found";
    }
}

TEST(AlphaBeta, NodeWhoseMovesAreAllFutileIsNotALostKing) {
    // White, a rook down at depth 1 with only quiet king moves: every move is pruned. The node is worth at most
    // the futility estimate (-5.0 + 3.5), not a mate against it, which its parent would take for a won game.
    SearchFixture f("4k3/8/8/8/8/8/r7/4K3 w - - 0 1");
    f.lastMove = makeMoveCode(2, 2, 3, 2, BLACK_ROOK, 0);
    EXPECT_EQ(search(f, 3, 1, 0.0f, 1.0f), -1.5f);
    const TableProbe e = f.search->tt.probe(f.board->currentKey());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->bound, BOUND_UPPER);
    EXPECT_EQ(f.search->qNodeCount, 0);
}

TEST(AlphaBeta, CountersRunPast2To31) {
    // Twenty minutes of analysis pass 2^31 nodes: the counters are 64 bits, and the evaluation, which reads low
    // bits of the quiescence count, searches from counts near 2^31 exactly as from counts with the same low bits.
    const int64_t nearWrap = INT32_MAX - 20;
    SearchFixture wide(OPENING);
    SearchFixture small(OPENING);
    wide.search->nodeCount = wide.search->qNodeCount = nearWrap;
    small.search->nodeCount = small.search->qNodeCount = nearWrap & 0xff;
    wide.lastMove = small.lastMove = QUIET_BLACK;
    EXPECT_EQ(search(wide, 1, 5, -MATE_SCORE, MATE_SCORE), search(small, 1, 5, -MATE_SCORE, MATE_SCORE));
    EXPECT_EQ(wide.search->nodeCount - nearWrap, small.search->nodeCount - (nearWrap & 0xff));
    const int64_t quiescent = small.search->qNodeCount - (nearWrap & 0xff);
    ASSERT_GT(quiescent, 20) << "the count must cross 2^31";
    EXPECT_EQ(wide.search->qNodeCount - nearWrap, quiescent);
    EXPECT_EQ(wide.search->nodes(), small.search->nodes() + 2 * (nearWrap - (nearWrap & 0xff)));
    EXPECT_GT(wide.search->qNodeCount, int64_t{INT32_MAX});
}

TEST(AlphaBeta, PlainAlphaBetaWithoutPruningAgreesOnAMate) {
    // Mate in two (1.Ra6 bxa6 2.b7#) is found with every pruning switched off as well.
    Settings settings = quietSettings();
    settings.useNullMove = settings.useFutility = settings.useExtFutility = settings.useLMR = settings.usePVS = false;
    SearchFixture f("kbK5/pp6/1P6/8/8/8/8/R7 w - - 0 1", settings);
    EXPECT_EQ(f.searchRoot(NO_TIME_LIMIT, 4), parseCoordinates(*f.board, "a1a6"));
    EXPECT_EQ(f.search->rootScore, MATE_SCORE);
}
}  // namespace
