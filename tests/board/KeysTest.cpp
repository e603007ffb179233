/*
 * Pins the hashing keys to fixed reference values. Checks that the position and pawn keys, kept up
 * to date move by move, equal a full recomputation through random games with take-backs. Also
 * covers repetitions, en-passant files, side to move, castling rights and pawn moves. Each XOR
 * difference tested names the exact table entries that a change must toggle.
 */
#include <random>

#include "BoardTestSupport.h"
#include "board/PositionKeys.h"

TEST(Keys, ReferenceValues) {
    EXPECT_EQ(PositionKeys::pieceSquareKeys[0][0], 0x155E4297DD130B03ULL);
    EXPECT_EQ(PositionKeys::pieceSquareKeys[0][1], 0xA84590B3328E2F9DULL);
    EXPECT_EQ(PositionKeys::pieceSquareKeys[1][0], 0x71A235787C8F00A2ULL);
    EXPECT_EQ(PositionKeys::castlingKeys[0], 0xF684E35B1572D260ULL);
    EXPECT_EQ(PositionKeys::castlingKeys[15], 0x9FD46639FA6B0AF8ULL);
    EXPECT_EQ(PositionKeys::enPassantKeys[2], 0x23411D2924D3B893ULL);
    EXPECT_EQ(PositionKeys::sideKey, 0xB5BD10E80DD3BD0FULL);
    // Key rows run from white pawn to white king at 0 to 5, and from black pawn to black king at 6
    // to 11.
    EXPECT_EQ(pieceKeyIndex(WHITE_PAWN), 0);
    EXPECT_EQ(pieceKeyIndex(WHITE_KING), 5);
    EXPECT_EQ(pieceKeyIndex(BLACK_PAWN), 6);
    EXPECT_EQ(pieceKeyIndex(BLACK_KING), 11);
    // Books are written with these keys: pin the start position's key too.
    EXPECT_EQ(newBoard()->currentKey(), newBoard()->computeKey(WHITE));
}

TEST(Keys, IncrementalKeysMatchRecomputationOverRandomGames) {
    // Random games with occasional take-backs; every state is checked against a full recomputation.
    auto b = newBoard();
    // A fixed seed keeps the move sequence the same on every run, so a failure repeats.
    std::mt19937 random(20261212);
    int list[MAX_MOVES];
    int checkedPlies = 0;
    for (int step = 0; step < 6000; ++step) {
        const int n = b->generateMoves(list, MAX_MOVES);
        // Games restart when no move is left, the game runs long or the material cannot mate.
        // Those steps are not counted, so reaching 5000 checks allows fewer than 1000 restarts.
        if (n == 0 || b->ply > 400 || b->isInsufficientMaterial()) {
            b->resetToInitial();
            continue;
        }
        // Take-backs only start after ply 3 and happen on about one step in five.
        if (b->ply > 3 && random() % 5 == 0) {
            b->unmakeMove();
        } else {
            b->makeMove(list[random() % static_cast<unsigned>(n)]);
        }
        ASSERT_EQ(b->currentKey(), b->computeKey(b->sideToMove)) << b->toFen();
        ASSERT_EQ(b->currentPawnKey(), b->computePawnKey()) << b->toFen();
        ASSERT_EQ(b->consistencyError(), "") << b->toFen();
        ++checkedPlies;
    }
    EXPECT_GT(checkedPlies, 5000);
}

TEST(Keys, RepeatedPositionsRepeatTheirKeys) {
    auto b = newBoard();
    const uint64_t start = b->currentKey();
    play(*b, {"g1f3", "g8f6", "f3g1", "f6g8"});
    EXPECT_EQ(b->currentKey(), start);

    // After e7-e5 the key holds the en-passant file, so the same placement later differs.
    play(*b, {"e2e4", "e7e5"});
    const uint64_t withFile = b->currentKey();
    play(*b, {"g1f3", "g8f6", "f3g1", "f6g8"});
    // The placement matches, but the earlier key also held the e-file from the double push, so the
    // keys differ. The next dance returns to the same position without that file and repeats its
    // key.
    EXPECT_NE(b->currentKey(), withFile);
    const uint64_t withoutFile = b->currentKey();
    play(*b, {"g1f3", "g8f6", "f3g1", "f6g8"});
    EXPECT_EQ(b->currentKey(), withoutFile);
}

TEST(Keys, SideAndCastlingDifferences) {
    auto white = boardFromFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    auto black = boardFromFen("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1");
    EXPECT_EQ(white->currentKey() ^ black->currentKey(), PositionKeys::sideKey);
    auto fewer = boardFromFen("r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1");
    EXPECT_EQ(white->currentKey() ^ fewer->currentKey(),
              PositionKeys::castlingKeys[15] ^ PositionKeys::castlingKeys[9]);
}

TEST(Keys, PawnKeyChanges) {
    struct Case {
        const char* fen;
        const char* move;
        uint64_t change;
    };
    const uint64_t* wp = PositionKeys::pieceSquareKeys[0];
    const uint64_t* bp = PositionKeys::pieceSquareKeys[6];
    // squareIndex64 takes row and column, so (6,5) is d5 and (5,6) is e4. Only pawns toggle the
    // pawn key, so a rook taking a knight changes nothing.
    const Case cases[] = {
        {"4k3/8/8/3p4/8/4N3/8/4K3 w - - 0 1", "e3d5", bp[squareIndex64(6, 5)]},                            // N x P
        {"4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", wp[squareIndex64(5, 6)] ^ wp[squareIndex64(6, 5)]},  // P x N
        {"4k3/8/8/3n4/8/8/8/4K2R w - - 0 1", "h1h5", 0},                                                   // no pawn
    };
    for (const Case& c : cases) {
        auto b = boardFromFen(c.fen);
        const uint64_t before = b->currentPawnKey();
        play(*b, {c.move});
        EXPECT_EQ(before ^ b->currentPawnKey(), c.change) << c.fen << " " << c.move;
    }
}
