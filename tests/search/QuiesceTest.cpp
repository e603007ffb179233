#include <gtest/gtest.h>

#include <cmath>

#include "SearchTestSupport.h"

namespace {
// Evaluation leaves enemyPieceAttacked at -1, 0 or 1; this value shows that it was not called.
constexpr int NOT_EVALUATED = 7;

// A quiet Black king move as the move that led to a White-to-move position, and a Black promotion.
const Move QUIET_BLACK = makeMoveCode(9, 5, 9, 6, BLACK_KING, 0);
const Move BLACK_PROMOTION = makeMoveCode(3, 2, 2, 2, BLACK_PAWN, 0, BLACK_QUEEN);
const Move QUIET_WHITE = makeMoveCode(2, 5, 2, 6, WHITE_KING, 0);

TEST(Quiesce, MaterialShortcuts) {
    struct Case {
        const char* name;
        const char* fen;
        Move lastMove;
        float beta, alpha;
        float result;  // NAN: whatever the evaluation says
        bool evaluated;
    } cases[] = {
        {"four up: beta at once", "4k3/8/8/8/8/8/PPPP4/4K3 w - - 0 1", QUIET_BLACK, 0.0f, -1.0f, 0.0f, false},
        {"four up after a promotion: evaluated", "4k3/8/8/8/8/8/PPPP4/4K3 w - - 0 1", BLACK_PROMOTION, 0.0f, -1.0f, NAN,
         true},
        {"five down, nothing to take: material stands in", "4k3/8/8/8/8/8/8/R3K3 b - - 0 1", QUIET_WHITE, 1.0f, 0.0f,
         -5.0f, false},
    };
    for (const Case& c : cases) {
        SearchFixture f(c.fen);
        Worker& s = *f.search;
        f.lastMove = c.lastMove;
        s.evaluator.enemyPieceAttacked = NOT_EVALUATED;
        const float v = s.quiesce(f.nodeAt(3), c.alpha, c.beta, 0);
        if (!std::isnan(c.result)) {
            EXPECT_EQ(v, c.result) << c.name;
        }
        EXPECT_EQ(s.evaluator.enemyPieceAttacked != NOT_EVALUATED, c.evaluated) << c.name;
    }
}

TEST(Quiesce, DeltaPruningSkipsSmallCapturesFarBelowAlpha) {
    // Black is five down: stand pat -5.0 without evaluation, delta -3.0. Nxd4 (a pawn) is skipped,
    // Nxb4 (a knight) is searched.
    struct Case {
        const char* fen;
        bool knightCaptureSearched;
    } cases[] = {
        {"4k3/7p/2n5/8/1N1P4/8/8/R3K3 b - - 0 1", true},
        {"4k3/7p/2n5/8/3P4/8/8/R3K1N1 b - - 0 1", false},
    };
    for (const Case& c : cases) {
        SearchFixture f(c.fen);
        Worker& s = *f.search;
        f.lastMove = QUIET_WHITE;
        s.evaluator.enemyPieceAttacked = 1;
        const float v = s.quiesce(f.nodeAt(3), 0.0f, 1.0f, 0);
        EXPECT_EQ(s.qNodeCount > 1, c.knightCaptureSearched) << c.fen;
        if (!c.knightCaptureSearched) {
            EXPECT_EQ(v, -5.0f);
        }
    }
}

TEST(Quiesce, TableEntriesOfAnyDepthEndTheNodeUnlessTheMoveHasTheWrongColour) {
    // White is four up: without a table entry the material cut-off returns beta (0.0).
    const char* fen = "4k3/8/8/8/8/8/PPPP4/4K3 w - - 0 1";
    const Move whiteMove = makeMoveCode(3, 2, 4, 2, WHITE_PAWN, 0);
    const Move blackMove = makeMoveCode(9, 6, 9, 5, BLACK_KING, 0);
    struct Case {
        const char* name;
        bool quiesceTable;
        int depth;
        int bound;
        Move move;
        float result;
    } cases[] = {
        {"main table, quiescence depth", false, QUIESCE_STORE_DEPTH, BOUND_EXACT, whiteMove, 0.25f},
        {"main table, full-width depth", false, 7, BOUND_EXACT, NO_MOVE, 0.25f},
        {"main table, upper bound <= alpha", false, 0, BOUND_UPPER, whiteMove, -3.0f},
        {"main table, lower bound below beta", false, 0, BOUND_LOWER, whiteMove, 0.0f},
        {"quiescence table", true, 0, BOUND_EXACT, whiteMove, 0.25f},
        {"wrong colour: ignored", false, 5, BOUND_EXACT, blackMove, 0.0f},
        {"wrong colour in the quiescence table", true, 0, BOUND_EXACT, blackMove, 0.0f},
    };
    for (const Case& c : cases) {
        SearchFixture f(fen);
        Worker& s = *f.search;
        const uint64_t key = f.board->currentKey();
        const float score = c.bound == BOUND_UPPER ? -3.0f : (c.bound == BOUND_LOWER ? -0.5f : 0.25f);
        if (c.quiesceTable) {
            s.quiesceSlot(key).write(1, key, NO_MOVE, c.bound, c.move, c.depth, score);
        } else {
            s.tt.store(1, key, NO_MOVE, c.bound, c.move, c.depth, score);
        }
        f.lastMove = QUIET_BLACK;
        EXPECT_EQ(s.quiesce(f.nodeAt(3), -2.0f, 0.0f, 0), c.result) << c.name;
    }
}

TEST(Quiesce, WhereResultsAreStored) {
    // White is a knight up and stands pat above beta: only the quiescence table remembers it.
    SearchFixture f("4k3/pppp4/8/8/8/8/PPPP4/1N2K3 w - - 0 1");
    Worker& s = *f.search;
    f.lastMove = QUIET_BLACK;
    const float v = s.quiesce(f.nodeAt(3), -1.0f, 0.0f, 0);
    const uint64_t key = f.board->currentKey();
    const TableEntry& slot = s.quiesceSlot(key);
    EXPECT_GE(v, 0.0f);
    EXPECT_EQ(slot.key, key);
    EXPECT_EQ(slot.bound, BOUND_LOWER);
    EXPECT_EQ(slot.depth, 0);
    EXPECT_EQ(slot.score, v);
    EXPECT_EQ(s.tt.probe(key), nullptr);

    // A capture that raises alpha at the first quiescence ply goes to the main table as exact, depth -15.
    SearchFixture g("4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1");
    Worker& t = *g.search;
    g.lastMove = QUIET_BLACK;
    const float w = t.quiesce(g.nodeAt(3), -20.0f, 20.0f, 0);
    const TableProbe e = t.tt.probe(g.board->currentKey());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->bound, BOUND_EXACT);
    EXPECT_EQ(e->depth, -15);
    EXPECT_EQ(e->score, w);
    EXPECT_EQ(e->move, parseCoordinates(*g.board, "e4d5"));
}

TEST(Quiesce, InCheckAboveAlphaEveryMoveIsTried) {
    // White is in check with only quiet king moves (Rxa7 does not help): above alpha all four are searched and
    // none may fall below the static value; far below alpha only captures are looked for, and there are none.
    const char* fen = "4k3/p7/8/8/8/4r3/8/R3K3 w - - 0 1";
    struct Case {
        float beta, alpha;
        bool allMoves;
    } cases[] = {{10.0f, -10.0f, true}, {10.0f, 9.0f, false}};
    for (const Case& c : cases) {
        SearchFixture f(fen);
        Worker& s = *f.search;
        f.lastMove = makeMoveCode(9, 6, 4, 6, BLACK_ROOK, 0);
        const float v = s.quiesce(f.nodeAt(3), c.alpha, c.beta, 0);
        if (c.allMoves) {
            EXPECT_GE(s.qNodeCount, 5) << "the node and its four king moves";
            EXPECT_GT(v, c.alpha);
        } else {
            EXPECT_EQ(s.qNodeCount, 1);
            EXPECT_EQ(v, -1.0f) << "material stands in far below alpha";
        }
    }
}

TEST(Quiesce, RepetitionScoresContemptEvenBelowANullMove) {
    // Nf3 Nf6 Ng1 Ng8 repeats the start position.
    for (Colour root : {WHITE, BLACK}) {
        SearchFixture f("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        Board& b = *f.board;
        for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8"}) b.makeMove(parseCoordinates(b, m));
        Worker& s = *f.search;
        s.rootSide = root;
        f.lastMove = b.moveHistory[b.ply - 1];
        const float contempt = f.settings.contempt;
        EXPECT_EQ(s.quiesce(f.nodeAt(6), -5.0f, 5.0f, -3), root == WHITE ? -contempt : contempt);
    }
}
}  // namespace
