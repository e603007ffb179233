// Pawn structure score, passed-pawn extras and the pawn-ending rules of the endgame king term.
#include "EvalFixture.h"

namespace {

// One position, the value expected of a single traced term of its evaluation, and a label printed
// with any failing expectation.
struct ScoreCase {
    const char* fen;
    float expected;
    const char* what;
};

// Full material (phase 1.0, middle game), so the structure score is read off directly.
TEST_F(EvalFixture, PawnStructureScore) {
    // Scores are from White's side: the passer on rank 6 and the black passer on rank 3 mirror
    // each other at +2.5 and -2.5.
    const ScoreCase cases[] = {
        {"rnbqkbnr/pppppppp/8/8/2P5/2P5/P1P1PPPP/RNBQKBNR w KQkq - 0 1", -3.1f, "tripled and isolated c-pawns"},
        {"rnbqkbnr/pppppppp/8/8/8/P7/P1PPPPPP/RNBQKBNR w KQkq - 0 1", -0.5f, "doubled a-pawn, never isolated"},
        {"rnbqkbnr/pppppppp/7P/8/8/8/PPPPPPP1/RNBQKBNR w KQkq - 0 1", 0.0f, "h-pawn beside no own pawn"},
        {"rnbqkbnr/pp3ppp/3P4/8/8/8/PPP1PPPP/RNBQKBNR w KQkq - 0 1", 2.5f, "passer on rank 6"},
        {"rnbqkbnr/ppp1pppp/8/8/8/3p4/PP3PPP/RNBQKBNR b KQkq - 0 1", -2.5f, "black passer on rank 3"},
        {"rnbqkbnr/pp4pp/3PP3/8/8/8/PPP2PPP/RNBQKBNR w KQkq - 0 1", 5.625f, "connected passers"},
        {"rnbqkbnr/pp5p/3PPP2/8/8/8/PPP3PP/RNBQKBNR w KQkq - 0 1", 8.75f, "three passers, two pairs"},
        {"rnbqkbnr/ppp2ppp/8/8/2P1p3/3P4/PP3PPP/RNBQKBNR w KQkq - 0 1", -1.25f,
         "backward d-pawn, attacked square, no black d-pawn"},
        {"rnbqkbnr/pp3ppp/3p4/2p5/4P3/8/PPP2PPP/RNBQKBNR w KQkq - 0 1", 0.75f, "black backward d-pawn, open file"},
    };
    for (const ScoreCase& c : cases) {
        // The returned evaluation is discarded; only the fields the evaluator leaves in its trace
        // are checked, with no search view and the widest window.
        evaluateFen(c.fen);
        // ASSERT rather than EXPECT: the first case without full material ends the test before its
        // pawn score is compared.
        ASSERT_EQ(evaluator.trace.phase, 1.0f) << c.what;
        EXPECT_FLOAT_EQ(evaluator.trace.pawnScore, c.expected) << c.what;
    }
}

TEST_F(EvalFixture, PasserExtras) {
    // Worked number for the free path: 59 * 0.0167 + 1 = 1.9853, times 1.5 gives about 2.978.
    const ScoreCase cases[] = {
        // Endgame, free and safe path: (r - 3) * 0.5 * phase with r = 6, phase = (60 - 1) * 0.0167 + 1.
        {"8/8/8/4P3/8/8/8/K6k w - - 0 1", 1.5f * (59.0f * 0.0167f + 1.0f), "free path"},
        {"8/8/4n3/4P3/8/8/8/K6k w - - 0 1", -0.4f, "blockaded passer"},
        {"8/4k3/8/4P3/8/8/8/K7 w - - 0 1", 0.0f, "path covered by the king"},
        {"k7/8/8/8/4p3/8/8/7K b - - 0 1", -1.5f * (59.0f * 0.0167f + 1.0f), "black free path"},
    };
    for (const ScoreCase& c : cases) {
        evaluateFen(c.fen);
        // The black passer on rank 4 mirrors the white one on rank 5, so its extra has the same
        // size with the opposite sign.
        EXPECT_FLOAT_EQ(evaluator.trace.extra, c.expected) << c.what;
    }
}

// The endgame king term K: activity (centre table * 0.75 for both kings), the lone-passer rules and
// the pure pawn endings. Expected values worked out by hand from the position.
TEST_F(EvalFixture, PawnEndings) {
    // Mirrored positions give mirrored values, as the two passers outside the square show at 20.75
    // and -20.75.
    const ScoreCase cases[] = {
        {"7k/8/8/3P4/8/8/8/4K3 w - - 0 1", 20.75f, "passer outside the king's square"},
        {"4k3/8/8/8/3p4/8/8/7K b - - 0 1", -20.75f, "black passer outside the square"},
        {"7k/8/8/8/8/8/4P3/4K3 w - - 0 1", -2.0f, "king in the square, nothing wins"},
        {"3k4/8/3KP3/8/8/8/8/8 b - - 0 1", 21.95f, "king on the sixth with the opposition"},
        {"3k4/8/3KP3/8/8/8/8/8 w - - 0 1", -2.0f, "the same without the opposition"},
        {"8/4k3/1K6/8/P7/8/8/8 w - - 0 1", 20.0f, "rook pawn, white king first at b7"},
        {"2k5/8/8/8/P3K3/8/8/8 w - - 0 1", -2.0f, "rook pawn, black king nearer to b7"},
        {"7k/8/P7/1K6/8/8/8/8 w - - 0 1", 42.25f, "rook pawn rule also outside the square"},
        {"8/8/8/8/p7/2K3k1/8/8 b - - 0 1", 2.0f, "black rook pawn, white king in the square and nearer"},
        {"8/8/8/8/p7/1k6/8/5K2 b - - 0 1", -40.75f, "black rook pawn, black king first at b2"},
        {"K7/P7/8/7p/8/8/8/7k w - - 0 1", 20.0f, "race: white two rows ahead"},
        {"K7/8/8/P7/7p/8/8/7k w - - 0 1", 0.0f, "race: too close to call"},
    };
    for (const ScoreCase& c : cases) {
        evaluateFen(c.fen);
        // Every case must be classed as an endgame; in other positions kingTerm holds the king
        // safety term instead, and these expected values would not apply.
        ASSERT_TRUE(evaluator.trace.endgame) << c.what;
        EXPECT_FLOAT_EQ(evaluator.trace.kingTerm, c.expected) << c.what;
    }
}

}  // namespace
