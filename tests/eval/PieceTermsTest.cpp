// King safety and the piece terms of the board scan.
#include "EvalFixture.h"

namespace {

struct ScoreCase {
    const char* fen;
    float expected;
    const char* what;
};

// The per-square piece terms alone: what the scan adds before threats, control and centre.
TEST_F(EvalFixture, PieceTermsOfTheBoardScan) {
    const ScoreCase cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", -0.25f, "start: back-rank rooks blocked"},
        // a7 rook: defended 0.05, seventh 0.75, open file 0.2; h7 rook adds connection 0.4 and 1.5.
        {"4k3/R6R/8/8/8/8/8/4K3 w - - 0 1", 3.9f, "connected rooks on the seventh"},
        {"4k3/8/8/8/8/8/4K3/r6R w - - 0 1", -0.25f, "a black rook on the back rank never connects"},
        {"4k3/8/8/8/8/8/8/r3K2R w - - 0 1", -0.25f, "king between the rooks"},
        // Knight a1 -0.4 (table) - 7.0 (b3 and c2 covered by Black); bishop e4 -0.2.
        {"4k3/8/8/8/p3b3/8/7K/N7 w - - 0 1", -7.6f, "trapped knight on a1"},
        {"4k3/8/8/8/4b3/8/7K/N7 w - - 0 1", -0.6f, "knight on a1 with an exit"},
        // Knight g1 -0.32 + 0.05 (defended by the rook); rook h1 without castling right, hemmed in by
        // the knight: -1.25, and behind its passed h-pawn +0.6.
        {"4k3/8/8/8/8/8/7P/4K1NR w - - 0 1", -0.92f, "trapped rook behind its passer"},
    };
    for (const ScoreCase& c : cases) {
        evaluateFen(c.fen);
        EXPECT_NEAR(evaluator.trace.scanPieces - evaluator.trace.scanStart, c.expected, 1e-5f) << c.what;
    }
}

TEST_F(EvalFixture, ThreatTerm) {
    struct Case {
        const char* fen;
        float threat;
        int enemyPieceAttacked;
        const char* what;
    } cases[] = {
        // Two black knights each attacked once more than defended: n = 2, s = 2.
        {"4k3/8/8/3nn3/2P2P2/8/8/4K3 b - - 0 1", 1.218f, 1, "two hanging pieces, Black to move"},
        {"4k3/8/8/3nn3/Q1P2P2/8/8/4K3 b - - 0 1", 2.436f, 1, "doubled in check"},
        {"4k3/8/8/2p2p2/3NN3/8/8/4K3 w - - 0 1", -1.218f, 1, "White's term is negative"},
        {"4k3/8/8/q1p2p2/3NN3/8/8/4K3 w - - 0 1", -1.218f, 1, "and not doubled in check"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0.0f, 0, "nothing attacked"},
    };
    for (const auto& c : cases) {
        evaluateFen(c.fen);
        EXPECT_FLOAT_EQ(evaluator.trace.threat, c.threat) << c.what;
        EXPECT_EQ(evaluator.enemyPieceAttacked, c.enemyPieceAttacked) << c.what;
    }
}

// A king on a1 watches c3 (two rows ahead, two files inwards): a knight attacking c3 changes the
// king safety, the same knight one square further does not reach the zone.
TEST_F(EvalFixture, KingZoneOnTheAFile) {
    const char* attacking = "2qr1r1k/ppp3pp/8/8/4n3/8/PP5R/K5QR w - - 0 1";
    const char* away = "2qr1r1k/ppp3pp/8/8/8/4n3/PP5R/K5QR w - - 0 1";
    evaluateFen(away);
    const float base = evaluator.trace.kingTerm;
    const float phase = evaluator.trace.phase;
    evaluateFen(attacking);
    // Zone entry 2: -(1 - 1 * 0.3) * 0.55, halved with the front entries; shelter ws = -1.4.
    const float a = -(0.7f * 0.55f) * 0.5f;
    const float ws = -1.4f;
    EXPECT_NEAR(evaluator.trace.kingTerm - base, ((a + ws) + (ws * 0.15f) * a) / phase - ws / phase, 1e-5f);
    EXPECT_NE(evaluator.trace.kingTerm, base);
}

TEST_F(EvalFixture, KingSafetyTerms) {
    const ScoreCase cases[] = {
        // Both kings in the centre with castling rights: -0.8 and +0.8 cancel.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0.0f, "start position"},
        // White castled short behind f2 g2 h2, Black likewise: shield and shelter even.
        {"rnbq1rk1/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1RK1 w - - 0 1", 0.0f, "both castled"},
        // White's g-pawn gone: open king file 0.1 and an empty own wing file 1.4 for White; Black's
        // shelter counts the missing enemy pawn, 1.4 * 0.5.
        {"rnbq1rk1/pppppppp/8/8/8/8/PPPPPP1P/RNBQ1RK1 w - - 0 1", -0.8f, "white g-pawn missing"},
        // White king on e1 without rights: central king -1.0 against Black's uncastled +0.8.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w kq - 0 1", -0.2f, "king stuck in the centre"},
    };
    for (const ScoreCase& c : cases) {
        evaluateFen(c.fen);
        EXPECT_FLOAT_EQ(evaluator.trace.kingTerm, c.expected) << c.what;
    }
}

TEST_F(EvalFixture, BlackTablesMirrorTheWhiteOnes) {
    for (int r = 2; r <= 9; ++r) {
        for (int c = 2; c <= 9; ++c) {
            EXPECT_EQ(evaluator.knightTableBlack[r][c], evaluator.knightTableWhite[11 - r][c]) << r << "," << c;
            EXPECT_EQ(evaluator.bishopTableBlack[r][c], evaluator.bishopTableWhite[11 - r][c]) << r << "," << c;
            const bool centre = r >= 4 && r <= 7 && c >= 4 && c <= 7;
            if (!centre) {
                EXPECT_EQ(evaluator.centreWeight[r][c], 0.0f);
            }
        }
    }
    EXPECT_EQ(evaluator.knightTableBlack[9][2], -5.0f * 0.08f);
    EXPECT_EQ(evaluator.centreWeight[5][5], 4.0f * 0.03125f);
}

}  // namespace
