#include "BoardTestSupport.h"

TEST(MoveGeneration, StartPositionOrder) {
    auto b = newBoard();
    int list[MAX_MOVES];
    EXPECT_EQ(b->generateMoves(list, MAX_MOVES), 20);
    EXPECT_EQ(list[20], NO_MOVE);
    const std::vector<std::string> expected = {"Nb1-a3", "Nb1-c3", "Ng1-f3", "Ng1-h3", "a2-a3", "a2-a4", "b2-b3",
                                               "b2-b4",  "c2-c3",  "c2-c4",  "d2-d3",  "d2-d4", "e2-e3", "e2-e4",
                                               "f2-f3",  "f2-f4",  "g2-g3",  "g2-g4",  "h2-h3", "h2-h4"};
    EXPECT_EQ(legalMoveTexts(*b), expected);
}

TEST(MoveGeneration, EnPassantOnlyDirectlyAfterTheAdvance) {
    struct Case {
        std::vector<std::string> moves;
        std::vector<std::string> firstMoves;  // en passant comes first in the list
        bool offered;
    };
    const std::string fen = "4k3/3p4/8/2P1P3/8/8/8/4K3 b - - 0 1";
    const std::vector<Case> cases = {
        {{"d7d5"}, {"c5xd6", "e5xd6"}, true},   // both sides, lower col first
        {{"d7d6", "e1f1", "d6d5"}, {}, false},  // two single steps
        {{"d7d5", "e1f1", "e8f8"}, {}, false},  // one move too late
    };
    for (const Case& c : cases) {
        auto b = boardFromFen(fen);
        play(*b, c.moves);
        const std::vector<std::string> moves = legalMoveTexts(*b);
        EXPECT_EQ(contains(moves, "c5xd6") || contains(moves, "e5xd6"), c.offered) << c.moves.size();
        for (size_t i = 0; i < c.firstMoves.size(); ++i) EXPECT_EQ(moves.at(i), c.firstMoves[i]);
    }
}

TEST(MoveGeneration, EnPassantThatUncoversTheKingIsRefused) {
    struct Case {
        const char* fen;
        const char* capture;
    };
    const Case cases[] = {
        {"8/8/8/KPp4r/8/8/8/7k w - c6 0 1", "b5xc6"},      // rank through both pawns
        {"4k3/5b2/8/3pP3/8/1K6/8/8 w - d6 0 1", "e5xd6"},  // diagonal through the captured pawn
        {"8/8/8/8/k1pP3R/8/8/4K3 b - d3 0 1", "c4xd3"},    // Black, rank
    };
    for (const Case& c : cases) {
        auto b = boardFromFen(c.fen);
        EXPECT_FALSE(contains(legalMoveTexts(*b), c.capture)) << c.fen;
    }
    // The same capture without the uncovered line is legal.
    auto b = boardFromFen("8/8/8/KPp5/8/8/8/7k w - c6 0 1");
    EXPECT_TRUE(contains(legalMoveTexts(*b), "b5xc6"));
}

TEST(MoveGeneration, Castling) {
    struct Case {
        const char* fen;
        bool shortCastle, longCastle;
    };
    const Case cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true, true},
        {"r3k2r/8/8/8/4r3/8/8/R3K2R w KQkq - 0 1", false, false},  // in check
        {"r3k2r/8/8/8/5r2/8/8/R3K2R w KQkq - 0 1", false, true},   // f1 attacked
        {"r3k2r/8/8/8/6r1/8/8/R3K2R w KQkq - 0 1", false, true},   // g1 attacked
        {"r3k2r/8/8/8/3r4/8/8/R3K2R w KQkq - 0 1", true, false},   // d1 attacked
        {"r3k2r/8/8/8/2r5/8/8/R3K2R w KQkq - 0 1", true, false},   // c1 attacked
        {"r3k2r/8/8/8/1r6/8/8/R3K2R w KQkq - 0 1", true, true},    // b1 may be attacked
        {"r3k2r/8/8/8/8/8/8/RN2K1NR w KQkq - 0 1", false, false},  // b1 and g1 occupied
        {"r3k2r/8/8/8/8/8/8/R3K2R w Kkq - 0 1", true, false},      // right gone
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", true, true},      // Black
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQq - 0 1", false, true},
        {"r3k2r/8/8/8/8/8/4R3/R3K2R b KQkq - 0 1", false, false},  // Black in check
    };
    for (const Case& c : cases) {
        auto b = boardFromFen(c.fen);
        const std::vector<std::string> moves = legalMoveTexts(*b);
        EXPECT_EQ(contains(moves, "0-0"), c.shortCastle) << c.fen;
        EXPECT_EQ(contains(moves, "0-0-0"), c.longCastle) << c.fen;
        if (c.shortCastle) {
            EXPECT_EQ(moves.at(0), "0-0") << "castling comes before the pieces";
        }
    }
}

TEST(MoveGeneration, PromotionOrder) {
    auto b = boardFromFen("r1r1k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    int list[MAX_MOVES];
    b->generateMoves(list, MAX_MOVES);
    std::vector<std::string> pawnMoves;
    for (int i = 0; list[i] != NO_MOVE; ++i)
        if (movePiece(list[i]) == WHITE_PAWN) pawnMoves.push_back(moveToCoordinates(list[i]));
    const std::vector<std::string> expected = {"b7b8q", "b7b8r", "b7b8n", "b7b8b", "b7a8q", "b7a8r",
                                               "b7a8n", "b7a8b", "b7c8q", "b7c8r", "b7c8n", "b7c8b"};
    EXPECT_EQ(pawnMoves, expected);
    EXPECT_EQ(captureTexts(*b), (std::vector<std::string>{"b7b8q", "b7a8q", "b7c8q"}));

    auto black = boardFromFen("4k3/8/8/8/8/8/6p1/4K2R b - - 0 1");
    EXPECT_EQ(captureTexts(*black), (std::vector<std::string>{"g2g1Q", "g2h1Q"}));
}

TEST(MoveGeneration, CaptureScreening) {
    struct Case {
        const char* fen;
        const char* capture;
        bool kept;
    };
    const Case cases[] = {
        {"4k3/8/2p5/3q4/8/8/8/3RK3 w - - 0 1", "d1d5", true},     // R x Q, defended: kept
        {"4k3/8/2p5/3b4/8/4N3/8/4K3 w - - 0 1", "e3d5", true},    // N x B, defended: kept
        {"4k3/8/8/3r4/8/8/3Q4/4K3 w - - 0 1", "d2d5", true},      // Q x R, undefended
        {"4k3/8/2p5/3r4/8/8/3Q4/4K3 w - - 0 1", "d2d5", false},   // Q x R, one attacker one defender
        {"4k3/8/2p5/3r4/8/2N5/3Q4/4K3 w - - 0 1", "d2d5", true},  // two attackers, one defender
        {"4k3/8/2p5/3p4/8/4N3/8/4K3 w - - 0 1", "e3d5", false},   // N x P, defended
        {"4k3/8/8/3p4/8/4N3/8/4K3 w - - 0 1", "e3d5", true},      // N x P, undefended
        {"4k3/8/8/3p4/4K3/8/8/8 w - - 0 1", "e4d5", true},        // K x P, undefended
        {"4k3/8/2p5/3p4/4K3/8/8/8 w - - 0 1", "e4d5", false},     // K x P, defended
    };
    for (const Case& c : cases) {
        auto b = boardFromFen(c.fen);
        EXPECT_EQ(contains(captureTexts(*b), c.capture), c.kept) << c.fen;
    }
}

TEST(MoveGeneration, CapturesNeverQuiet) {
    auto b = boardFromFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    int list[MAX_MOVES];
    const int n = b->generateCaptures(list, MAX_MOVES);
    EXPECT_GT(n, 0);
    for (int i = 0; i < n; ++i) EXPECT_TRUE(isCapture(list[i]) || isPromotion(list[i])) << moveToText(list[i]);
}

namespace {
// Calls visit(board, moves, count) at every position of random games from varied starts, where pins, checks,
// en passant and promotions come up; returns how many positions were visited.
template <typename Visit>
int forRandomGamePositions(Visit visit) {
    const char* starts[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    };
    uint32_t seed = 2024;
    int positions = 0;
    for (const char* fen : starts)
        for (int game = 0; game < 40; ++game) {
            auto b = boardFromFen(fen);
            for (int ply = 0; ply < 80; ++ply, ++positions) {
                int all[MAX_MOVES];
                const int n = b->generateMoves(all, MAX_MOVES);
                if (n == 0) break;
                visit(*b, all, n);
                seed = seed * 1664525u + 1013904223u;
                b->makeMove(all[(seed >> 8) % static_cast<uint32_t>(n)]);
            }
        }
    return positions;
}
}  // namespace

// The capture list is the full list's captures and queen promotions, in the same order, less the captures of a
// cheaper piece on a square not attacked more often than defended.
TEST(MoveGeneration, CapturesAreTheScreenedCapturesOfTheFullList) {
    const int positions = forRandomGamePositions([](Board& b, const int* all, int n) {
        std::vector<int> expected;
        const bool white = b.sideToMove == WHITE;
        for (int i = 0; i < n; ++i) {
            const Move m = all[i];
            if (isPromotion(m) && typeOf(movePromotion(m)) != QUEEN) continue;
            if (!isCapture(m) && !isPromotion(m)) continue;
            const int tr = moveToRow(m), tc = moveToCol(m);
            const int ownCount = (white ? b.whiteAttacks : b.blackAttacks)[tr][tc];
            const int enemyCount = (white ? b.blackAttacks : b.whiteAttacks)[tr][tc];
            if (isCapture(m) && !isEnPassant(m) && b.isLesserValue(movePiece(m), moveCaptured(m)) &&
                ownCount <= enemyCount)
                continue;
            expected.push_back(m);
        }
        int captures[MAX_MOVES];
        const int c = b.generateCaptures(captures, MAX_MOVES);
        ASSERT_EQ(std::vector<int>(captures, captures + c), expected) << b.toFen();
    });
    EXPECT_GT(positions, 10000);
}

// In check every move is judged on the squares alone: what it leaves and marks must be what making it shows
// in the attack tables (no own king attacked; the mark exactly when the enemy king is).
TEST(MoveGeneration, MovesInCheckAgreeWithTheMadeMove) {
    int checks = 0;
    forRandomGamePositions([&checks](Board& b, const int* all, int n) {
        if (!b.isInCheck()) return;
        ++checks;
        const bool white = b.sideToMove == WHITE;
        for (int i = 0; i < n; ++i) {
            b.makeMove(all[i]);
            const bool ownAttacked = white ? b.blackAttacks[b.whiteKingRow][b.whiteKingCol] > 0
                                           : b.whiteAttacks[b.blackKingRow][b.blackKingCol] > 0;
            const bool enemyAttacked = white ? b.whiteAttacks[b.blackKingRow][b.blackKingCol] > 0
                                             : b.blackAttacks[b.whiteKingRow][b.whiteKingCol] > 0;
            b.unmakeMove();
            EXPECT_FALSE(ownAttacked) << b.toFen() << " " << moveToText(all[i]);
            if (typeOf(movePiece(all[i])) != KING) {
                EXPECT_EQ(givesCheckFlag(all[i]), enemyAttacked) << b.toFen() << " " << moveToText(all[i]);
            }
        }
    });
    EXPECT_GT(checks, 500);
}

TEST(MoveGeneration, IsLesserValue) {
    auto b = newBoard();
    struct Case {
        int capturer, victim;
        bool lesser;
    };
    const Case cases[] = {
        {WHITE_PAWN, BLACK_QUEEN, false}, {WHITE_KNIGHT, BLACK_PAWN, true},  {WHITE_BISHOP, BLACK_KNIGHT, false},
        {WHITE_ROOK, BLACK_BISHOP, true}, {WHITE_ROOK, BLACK_ROOK, false},   {WHITE_ROOK, BLACK_QUEEN, false},
        {BLACK_QUEEN, WHITE_ROOK, true},  {BLACK_QUEEN, WHITE_QUEEN, false}, {WHITE_KING, BLACK_PAWN, false},
    };
    for (const Case& c : cases) EXPECT_EQ(b->isLesserValue(c.capturer, c.victim), c.lesser) << c.capturer;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(b->isLesserValue(1, BLACK_PAWN));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: lesserValue out of switch! .\n");
}

TEST(MoveGeneration, ListCapacityIsEnforced) {
    auto b = newBoard();
    int list[21];
    EXPECT_THROW(b->generateMoves(list, 20), std::length_error);  // 20 moves need room for the -1 too
    EXPECT_EQ(b->generateMoves(list, 21), 20);
    EXPECT_EQ(list[20], NO_MOVE);
    EXPECT_THROW(b->generateCaptures(list, 0), std::length_error);
    EXPECT_EQ(b->consistencyError(), "");
}
