// The combined score: exact values worked out by hand, quantisation, material damping, the lazy exits
// and their self-tuning, and the pawn cache.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "EvalFixture.h"
#include "eval/FloatToInt.h"

namespace {

// Exact results, computed by hand in single precision in the order the evaluation rounds:
//  - start position: the board scan leaves only -0.25 (the h1 rook finds the a1 rook blocked on the
//    back rank); -0.25 * 0.25 + 0.14 = 0.0775 -> 77 thousandths; Black to move -0.2025 * -1000 -> 202.
//  - K+P against K: pure pawn ending, black king in the square: K = -2.0, isolated passer
//    S = -0.5 + 0.5 * phase, control 4 / 20, centre 0.15625, trade-down -7 * 0.03 -> 641.3 thousandths.
//  - K+B against K: damped material 3.25 * 0.33, bishop table -0.3, control 7 / 20, centre 0.1875,
//    trade-down with g = phase - 1 -> 1224.5 thousandths.
// The result is the single-precision product thousandths * 0.001, not the float nearest to the decimal.
TEST_F(EvalFixture, HandComputedPositionsGiveExactScores) {
    struct Case {
        const char* fen;
        int thousandths;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 77},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", 202},
        {"7k/8/8/8/8/8/4P3/4K3 w - - 0 1", 641},
        {"4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", 1224},
    };
    for (const Case& c : cases) {
        Evaluator fresh;
        board->setFromFen(c.fen);
        fresh.attach(*board, nullptr);
        EXPECT_EQ(fresh.evaluate(-FLT_MAX, FLT_MAX), static_cast<float>(c.thousandths) * 0.001f) << c.fen;
    }
}

// Middle-game and endgame positions with the scores of a Release build: every build (Debug,
// sanitizers) must give the same bits.
TEST_F(EvalFixture, ScoresAreTheSameInEveryBuild) {
    struct Case {
        const char* fen;
        int thousandths;
    } cases[] = {
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 373},
        {"r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8", 0},
        {"r2q1rk1/1b1nbppp/p2ppn2/1p6/3NPP2/1BN1B3/PPP1Q1PP/2KR3R w - - 0 12", 283},
        {"2rq1rk1/pb1nbppp/1p2pn2/2ppN3/3P1P2/1P1BPQ2/PBPN2PP/R4RK1 b - - 0 12", -448},
        {"r1b2rk1/2q1bppp/p1nppn2/1p6/3NP3/1BN1B3/PPP1QPPP/2KR3R b - - 1 11", -625},
        {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 239},
        {"r1bqk2r/pp1nbppp/2p1pn2/3p4/2PP4/2N1PN2/PPQ2PPP/R1B1KB1R w KQkq - 2 7", 316},
        {"3r1rk1/pp3ppp/2n1b3/q1pp4/8/P1PBPN2/4QPPP/1R3RK1 b - - 3 16", 900},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", -152},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 1068},
        {"8/8/1k6/8/2pP4/8/5K2/8 b - d3 0 1", 610},
    };
    for (const Case& c : cases) {
        Evaluator fresh;
        board->setFromFen(c.fen);
        fresh.attach(*board, nullptr);
        EXPECT_EQ(fresh.evaluate(-FLT_MAX, FLT_MAX), static_cast<float>(c.thousandths) * 0.001f) << c.fen;
    }
}

TEST(Quantise, TruncatesToWholeThousandthsTowardsZero) {
    struct Case {
        float thousandths;
        int expected;  // the result is expected * 0.001 in single precision
    } cases[] = {
        {123.4f, 123},   {-123.4f, -123}, {0.9f, 0},         {-0.9f, 0},           {77.5f, 77},
        {-202.5f, -202}, {NAN, 0},        {3.0e9f, INT_MAX}, {-INFINITY, INT_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Evaluator::quantise(c.thousandths), static_cast<float>(c.expected) * 0.001f) << c.thousandths;
    // Close to, but not always equal to, the float nearest the decimal: 0.1234 -> 0.123.
    EXPECT_FLOAT_EQ(Evaluator::quantise(123.4f), 0.123f);
    EXPECT_FLOAT_EQ(Evaluator::quantise(-123.4f), -0.123f);
}

TEST(Quantise, FloatToIntIsDefinedEverywhere) {
    struct Case {
        float v;
        int expected;
    } cases[] = {
        {2.9f, 2},
        {-2.9f, -2},
        {NAN, 0},
        {INFINITY, INT_MAX},
        {-INFINITY, INT_MIN},
        {2147483648.0f, INT_MAX},
        {-2147483648.0f, INT_MIN},
        {2147483520.0f, 2147483520},
    };
    for (const Case& c : cases) EXPECT_EQ(truncateToInt(c.v), c.expected) << c.v;
}

TEST_F(EvalFixture, PawnlessSideWithSmallAdvantageIsDamped) {
    struct Case {
        const char* fen;
        float materialDiff;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 5.0f},             // d = 5.0: not below 4.0
        {"4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", 3.25f * 0.33f},   // d = 3.25
        {"2b1k3/8/8/8/8/8/8/4K3 w - - 0 1", -3.25f * 0.33f},  // the same for Black
        {"4k3/8/8/8/8/8/P7/2B1K3 w - - 0 1", 4.25f},          // White has a pawn
        {"2b1k3/8/8/8/8/8/8/R3K3 w - - 0 1", 1.75f * 0.33f},  // rook against bishop
        {"3qk3/8/8/8/8/8/8/R3K3 w - - 0 1", -4.75f},          // d = -4.75
    };
    for (const Case& c : cases) {
        evaluateFen(c.fen);
        EXPECT_EQ(evaluator.trace.materialDiff, c.materialDiff) << c.fen;
    }
}

TEST_F(EvalFixture, FixedLazyExits) {
    // Queen up: lazy estimate far above 1.0 returns exactly beta; far below alpha the estimate itself.
    const char* queenUp = "4k3/8/8/8/8/8/8/3QK3 w - - 0 1";
    const char* queenDown = "4k3/8/8/8/8/8/8/3QK3 b - - 0 1";
    EXPECT_EQ(evaluateFen(queenUp, nullptr, -FLT_MAX, 1.0f), 1.0f);
    EXPECT_EQ(evaluator.enemyPieceAttacked, -1);
    EXPECT_GT(evaluator.trace.lazyScore - 3.0f, 1.0f);

    const float low = evaluateFen(queenDown, nullptr, 0.0f, FLT_MAX);
    EXPECT_EQ(low, evaluator.trace.lazyScore);
    EXPECT_LT(low + 3.0f, 0.0f);
    EXPECT_EQ(evaluator.enemyPieceAttacked, -1);
    EXPECT_EQ(evaluator.histogram.total, 0);  // early exits record nothing

    // Inside the window: full evaluation, one histogram entry, enemyPieceAttacked decided.
    evaluateFen(queenUp);
    EXPECT_EQ(evaluator.histogram.total, 1);
    EXPECT_NE(evaluator.enemyPieceAttacked, -1);
}

TEST(Evaluator, EvaluatingWithoutABoardIsAProgrammingError) {
    Evaluator evaluator;
    EXPECT_THROW(evaluator.evaluate(-FLT_MAX, FLT_MAX), std::logic_error);
}

TEST_F(EvalFixture, AdaptiveExitsNeedASearch) {
    // The lazy score sits 2.5 above beta: inside the fixed margin, beyond the adaptive one (2.1 with
    // the default quantiles). Without a search the full evaluation always runs.
    const char* fen = "4k3/8/8/8/8/8/8/3QK3 w - - 0 1";
    evaluateFen(fen);
    const float lazy = evaluator.trace.lazyScore;
    const float beta = lazy - 2.5f;

    struct Case {
        bool attachSearch;
        int qNodeCount;
        float lazyRisk;
        bool returnsBeta;
    } cases[] = {
        {false, 4, 0.0f, false},  {true, 4, 0.0f, true},    // bit 2 set: no forced verification
        {true, 0x10, 0.0f, true},                           // bit 4 set
        {true, 0, 0.0f, false},                             // bits 2 and 4 clear: verified
        {true, 3, 0.0f, false},   {true, 4, 0.005f, true},  // some risk: a wider margin, still inside
        {true, 4, 0.01f, false},                            // at 0.01 every high exit is verified
    };
    for (const Case& c : cases) {
        SearchView search;
        search.qNodeCount = c.qNodeCount;
        evaluator.lazyRisk = c.lazyRisk;
        const float result = evaluateFen(fen, c.attachSearch ? &search : nullptr, -FLT_MAX, beta);
        if (c.returnsBeta) {
            EXPECT_EQ(result, beta) << c.qNodeCount;
            EXPECT_EQ(evaluator.enemyPieceAttacked, -1);
        } else {
            EXPECT_GT(result, beta) << c.qNodeCount;
            EXPECT_NE(evaluator.enemyPieceAttacked, -1);
            if (c.attachSearch) {
                EXPECT_EQ(evaluator.lazyRisk, c.lazyRisk * 0.999f);  // the decision held
            }
        }
    }
}

TEST_F(EvalFixture, AdaptiveLowExitAndRiskAfterAContradiction) {
    // Connected rooks on the seventh: the full score lies about one pawn above the lazy estimate.
    const char* fen = "4k3/R6R/8/8/8/8/8/4K3 w - - 0 1";
    SearchView search;
    evaluateFen(fen, &search);
    const float lazy = evaluator.trace.lazyScore;
    const float full = evaluateFen(fen, &search);
    ASSERT_GT(full, lazy + 0.6f);

    // Quantiles from 10000 errors at the bottom of the range: the low margin drops to its floor 0.5.
    for (int i = 0; i < 10000; ++i) evaluator.histogram.add(-3.0f);
    search.qNodeCount = 4;
    evaluator.lazyRisk = 0.0f;
    EXPECT_EQ(evaluateFen(fen, &search, lazy + 0.55f, FLT_MAX), lazy);  // exits on the estimate
    EXPECT_FLOAT_EQ(evaluator.histogram.upperQuantile, -2.5f);

    search.qNodeCount = 0;  // forced verification: the full score is above alpha, the decision failed
    EXPECT_EQ(evaluateFen(fen, &search, lazy + 0.55f, FLT_MAX), full);
    EXPECT_EQ(evaluator.lazyRisk, 1.0f);
}

TEST_F(EvalFixture, CastlingAdjustmentAndEightPawnMark) {
    const char* early = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const char* late = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 20";
    struct Case {
        const char* fen;
        Colour rootSide;
        float castlingBonus;
        float adjustment;
        float extra;
    } cases[] = {
        {early, WHITE, 2.0f, 1.0f, 0.0f},  {early, WHITE, -1.5f, -1.0f, 0.0f}, {early, WHITE, 0.5f, 0.25f, 0.0f},
        {late, WHITE, 0.0f, 0.0f, -0.15f}, {late, BLACK, 0.0f, 0.0f, 0.15f},
    };
    for (const Case& c : cases) {
        SearchView search;
        search.rootSide = c.rootSide;
        search.castlingBonus = c.castlingBonus;
        evaluateFen(c.fen, &search);
        EXPECT_EQ(evaluator.trace.extra, c.extra) << c.fen;
        EXPECT_EQ(evaluator.trace.scanStart, evaluator.trace.firstStage + c.adjustment) << c.castlingBonus;
    }
    // Without a search neither applies.
    evaluateFen(late);
    EXPECT_EQ(evaluator.trace.extra, 0.0f);
    EXPECT_EQ(evaluator.trace.scanStart, evaluator.trace.firstStage);
}

TEST_F(EvalFixture, PawnCacheHitGivesTheSameScoreAsAFreshAnalysis) {
    // Endgames with passers: the free-path and blockade extras are recomputed on a hit.
    const char* fens[] = {
        "8/8/4n3/4P3/8/8/8/K6k w - - 0 1",
        "8/1p6/8/3P4/5k2/8/6P1/2K5 b - - 0 1",
        "r3k3/1P6/8/8/8/6p1/8/4K2R w K - 0 1",
        "rnbqkbnr/pp3ppp/3P4/8/8/8/PPP1PPPP/RNBQKBNR w KQkq - 0 1",
    };
    for (const char* fen : fens) {
        Evaluator fresh;
        board->setFromFen(fen);
        fresh.attach(*board, nullptr);
        const float miss = fresh.evaluate(-FLT_MAX, FLT_MAX);
        EXPECT_EQ(fresh.pawnInfo.cachedPawnKey, board->currentPawnKey());
        const float hit = fresh.evaluate(-FLT_MAX, FLT_MAX);
        EXPECT_EQ(miss, hit) << fen;
    }
}

// The table of structures seen before must give what a fresh analysis gives, also when a structure comes back
// with other pieces (another phase) or with the passers' paths changed. The sequence alternates structures so
// that the one-entry cache misses every time; the evaluator without the table analyses each time.
TEST_F(EvalFixture, PawnTableGivesWhatAFreshAnalysisGives) {
    const char* fens[] = {
        "8/1p6/8/3P4/5k2/8/6P1/2K5 b - - 0 1",
        "rnbqkbnr/pp3ppp/3P4/8/8/8/PPP1PPPP/RNBQKBNR w KQkq - 0 1",
        "8/1p6/8/3P4/5k2/8/6P1/2KR4 b - - 0 1",  // the first structure, a rook more
        "rnbqkbnr/pp3ppp/3P4/8/8/8/PPP1PPPP/RNBQKBNR b KQkq - 0 1",
        "8/1p6/3n4/3P4/5k2/8/6P1/2K5 w - - 0 1",  // the first structure, its passer blocked
        "8/1p6/8/3P4/5k2/8/6P1/2K5 b - - 0 1",
    };
    Evaluator fresh;
    fresh.usePawnTable = false;
    Evaluator tabled;
    for (int round = 0; round < 2; ++round)
        for (const char* fen : fens) {
            board->setFromFen(fen);
            fresh.attach(*board, nullptr);
            tabled.attach(*board, nullptr);
            const float expected = fresh.evaluate(-FLT_MAX, FLT_MAX);
            EXPECT_EQ(tabled.evaluate(-FLT_MAX, FLT_MAX), expected) << fen;
            EXPECT_EQ(tabled.trace.pawnScore, fresh.trace.pawnScore) << fen;
            EXPECT_EQ(tabled.trace.extra, fresh.trace.extra) << fen;
            EXPECT_EQ(std::memcmp(tabled.pawnInfo.whitePawnCount, fresh.pawnInfo.whitePawnCount, sizeof(PawnFiles)), 0)
                << fen;
        }
}

}  // namespace
