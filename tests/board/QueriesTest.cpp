#include "BoardTestSupport.h"

TEST(Queries, StartPosition) {
    auto b = newBoard();
    EXPECT_FALSE(b->isInCheck());
    EXPECT_FALSE(b->isInsufficientMaterial());
    EXPECT_FALSE(b->isRepetition());
}

TEST(Queries, InsufficientMaterial) {
    struct Case {
        const char* fen;
        bool insufficient;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", true},      // kings only
        {"4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", true},    // K+B v K
        {"4k1n1/8/8/8/8/8/8/2B1K3 w - - 0 1", true},  // K+B v K+N
        {"4k3/8/8/8/8/8/8/1NN1K3 w - - 0 1", false},  // K+N+N v K: 6.5 > 6.0
        {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", false},    // K+R v K
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", false},   // K+P v K
        {"4kb2/8/8/8/8/8/8/2B1K3 w - - 0 1", true},   // K+B v K+B
    };
    for (const Case& c : cases) EXPECT_EQ(boardFromFen(c.fen)->isInsufficientMaterial(), c.insufficient) << c.fen;
}

TEST(Queries, RepetitionOfTheStartPosition) {
    auto b = newBoard();
    play(*b, {"g1f3", "g8f6", "f3g1"});
    EXPECT_FALSE(b->isRepetition());
    play(*b, {"f6g8"});
    EXPECT_TRUE(b->isRepetition());
    play(*b, {"e2e4"});
    EXPECT_FALSE(b->isRepetition());
}

TEST(Queries, ThreatensKing) {
    struct Case {
        const char* fen;
        Move move;
        bool threatens;
    };
    const Case cases[] = {
        // knight a jump from the king, whether or not the square is empty
        {"4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", makeMoveCode(2, 8, 4, 7, WHITE_KNIGHT, 0), false},
        {"4k3/8/8/8/8/5N2/8/4K3 w - - 0 1", makeMoveCode(4, 7, 8, 8, WHITE_KNIGHT, 0), true},
        {"4k3/6p1/8/8/8/5N2/8/4K3 w - - 0 1", makeMoveCode(4, 7, 8, 8, WHITE_KNIGHT, BLACK_PAWN), true},
        // rook to an empty square on the open file: false; capturing the first piece on it: true
        {"4k3/8/8/8/8/8/8/R5K1 w - - 0 1", makeMoveCode(2, 2, 2, 6, WHITE_ROOK, 0), false},
        {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", makeMoveCode(2, 9, 9, 9, WHITE_ROOK, 0), false},
        {"4k3/8/4p3/8/8/8/8/4R1K1 w - - 0 1", makeMoveCode(2, 6, 7, 6, WHITE_ROOK, BLACK_PAWN), true},
        // bishop capturing the first piece on the king's diagonal
        {"4k3/8/2p5/8/B7/8/8/6K1 w - - 0 1", makeMoveCode(5, 2, 7, 4, WHITE_BISHOP, BLACK_PAWN), true},
        {"4k3/8/2p5/8/Q7/8/8/6K1 w - - 0 1", makeMoveCode(5, 2, 7, 4, WHITE_QUEEN, BLACK_PAWN), true},
        {"8/8/8/8/8/8/2k5/R5K1 w - - 0 1", makeMoveCode(2, 2, 2, 4, WHITE_ROOK, 0), false},  // c1 below the king
        // pawns
        {"4k3/8/8/3P4/8/8/8/4K3 w - - 0 1", makeMoveCode(6, 5, 7, 5, WHITE_PAWN, 0), false},
        {"4k3/8/3P4/8/8/8/8/4K3 w - - 0 1", makeMoveCode(7, 5, 8, 5, WHITE_PAWN, 0), true},
        {"4k3/8/8/8/8/4p3/8/3K4 b - - 0 1", makeMoveCode(4, 6, 3, 6, BLACK_PAWN, 0), true},
        // king never
        {"4k3/8/4K3/8/8/8/8/8 w - - 0 1", makeMoveCode(7, 6, 7, 7, WHITE_KING, 0), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(boardFromFen(c.fen)->threatensKing(c.move), c.threatens) << c.fen << " " << moveToText(c.move);
}

TEST(Queries, IsPlausibleMove) {
    auto b = boardFromFen("4k3/8/8/3pP3/8/8/8/R3K2N w Q d6 0 1");
    struct Case {
        Move move;
        bool plausible;
    };
    const Case cases[] = {
        {NO_MOVE, false},
        {makeMoveCode(2, 6, 2, 7, WHITE_KING, 0), true},
        {makeMoveCode(2, 6, 2, 4, WHITE_KING, 0), true},            // castling, legality not tested
        {makeMoveCode(2, 6, 2, 7, WHITE_KING, BLACK_PAWN), false},  // wrong captured code
        {makeMoveCode(2, 9, 4, 8, WHITE_KNIGHT, 0), true},
        {makeMoveCode(2, 9, 4, 8, BLACK_KNIGHT, 0), false},             // wrong colour
        {makeMoveCode(9, 6, 8, 6, BLACK_KING, 0), false},               // not Black's turn
        {enPassantMove(WHITE, 6, 5), true},                             // en passant: target empty
        {enPassantMove(WHITE, 6, 7), false},                            // no pawn to take
        {makeMoveCode(12, 6, 13, 7, WHITE_KING, 0), false},             // off the grid
        {makeMoveCode(2, 2, 3, 2, WHITE_ROOK, 0, WHITE_QUEEN), false},  // a rook does not promote
        {makeMoveCode(2, 2, 3, 2, WHITE_ROOK, WHITE_KING), false},
    };
    for (const Case& c : cases) EXPECT_EQ(b->isPlausibleMove(c.move), c.plausible) << moveToText(c.move);
}

TEST(Queries, MayBeMate) {
    struct Case {
        const char* fen;
        int row, col;  // the checking piece
        bool mayBeMate;
    };
    const Case cases[] = {
        {"R6k/6pp/8/8/8/8/8/6K1 b - - 0 1", 9, 2, true},     // back-rank mate
        {"R6k/6p1/8/8/8/8/8/6K1 b - - 0 1", 9, 2, false},    // h7 is free
        {"R6k/6pp/8/8/8/8/7K/r7 b - - 0 1", 9, 2, false},    // the rook on a1 can take a8
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", 9, 2, false},  // h8 lies behind the king: counts as free
        {"5rk1/5Qpp/8/8/8/8/8/6K1 b - - 0 1", 8, 7, false},  // the undefended queen can be taken
        {"6kr/5Qpp/7N/8/8/8/8/6K1 b - - 0 1", 8, 7, true},   // queen defended, only the king attacks it
    };
    for (const Case& c : cases) EXPECT_EQ(boardFromFen(c.fen)->mayBeMate(c.row, c.col), c.mayBeMate) << c.fen;
}

// The attack masks and the control total read the tables square by square.
TEST(Queries, AttackSummaryAndAttackedSquaresAgreeWithTheTables) {
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "2kr3r/ppp2Qpp/8/8/8/8/PPP2qPP/2KR3R b - - 0 1",
    };
    for (const char* fen : fens) {
        auto b = boardFromFen(fen);
        for (Colour side : {WHITE, BLACK}) {
            const AttackCount(*own)[12] = side == WHITE ? b->whiteAttacks : b->blackAttacks;
            const AttackCount(*their)[12] = side == WHITE ? b->blackAttacks : b->whiteAttacks;
            uint64_t attacked = 0, outnumbered = 0;
            int control = 0;
            for (int square = 0; square < 64; ++square) {
                const int r = ROW_1 + square / 8, c = COL_A + square % 8;
                if (own[r][c] > 0) attacked |= uint64_t{1} << square;
                if (their[r][c] > own[r][c]) outnumbered |= uint64_t{1} << square;
                control += b->whiteAttacks[r][c] - b->blackAttacks[r][c];
            }
            const Board::AttackSummary summary = b->attackSummary(side);
            EXPECT_EQ(summary.attacked, attacked) << fen;
            EXPECT_EQ(b->attackedSquares(side), attacked) << fen;
            EXPECT_EQ(summary.outnumbered, outnumbered) << fen;
            EXPECT_EQ(summary.control, control) << fen;
        }
    }
}
