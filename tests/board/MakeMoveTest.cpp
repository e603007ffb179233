/*
 * Checks makeMove and unmakeMove: what a double push updates, how castling rights fall, how
 * castling moves the rook, material after promotions, legality under pins and checks, check marks
 * during generation, and the history limit. Tests compare the board through FEN text, raw squares
 * or attack tables and require an empty consistencyError(). Most take the moves back to show that
 * the earlier keys and material return.
 */
#include <cstring>
#include <sstream>

#include "BoardTestSupport.h"

TEST(MakeMove, DoublePushUpdatesOnlyWhatItMust) {
    auto b = newBoard();
    const uint64_t startKey = b->currentKey();
    AttackCount blackBefore[12][12];
    std::memcpy(blackBefore, b->blackAttacks, sizeof blackBefore);
    play(*b, {"e2e4"});
    EXPECT_EQ(b->ply, 2);
    EXPECT_FALSE(b->sideToMove == WHITE);
    // The en-passant record sits at the new ply and holds the column, 6 for the e-file.
    EXPECT_EQ(b->epFileHistory[2], 6);
    EXPECT_EQ(b->whiteMaterial, 40.75f);
    // The stored move is the same code the encoding test pins for e2e4.
    EXPECT_EQ(b->moveHistory[1], 415282);
    // Black's table is a copy (neither e2 nor e4 is attacked by Black); White's is rebuilt.
    EXPECT_EQ(std::memcmp(blackBefore, b->blackAttacks, sizeof blackBefore), 0);
    EXPECT_EQ(b->whiteAttacks[6][5], 1);  // d5, from the pawn on e4
    EXPECT_EQ(b->whiteAttacks[6][9], 1);  // h5, the queen's opened diagonal
    EXPECT_EQ(b->whiteAttacks[7][2], 1);  // a6, the bishop's opened diagonal
    EXPECT_EQ(b->consistencyError(), "");
    // Rebuilding both tables from the squares gives the tables makeMove produced.
    AttackCount white[12][12], black[12][12];
    std::memcpy(white, b->whiteAttacks, sizeof white);
    std::memcpy(black, b->blackAttacks, sizeof black);
    // computeAttacks overwrites both tables from the squares, so any difference from the copies
    // would show that the incremental update drifted.
    b->computeAttacks();
    EXPECT_EQ(std::memcmp(white, b->whiteAttacks, sizeof white), 0);
    EXPECT_EQ(std::memcmp(black, b->blackAttacks, sizeof black), 0);
    b->unmakeMove();
    EXPECT_EQ(b->currentKey(), startKey);
    EXPECT_EQ(b->consistencyError(), "");
}

TEST(MakeMove, CastlingRights) {
    struct Case {
        const char* fen;
        std::vector<std::string> moves;
        const char* rightsAfter;
    };
    // A rook capture removes the mover's right and the captured rook's right too, as a1a8 and h8h1
    // show. In the last case the king walk has already cleared every right, so a1a2 finds none
    // left to remove.
    const Case cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"h1h2"}, "Qkq"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"a1a2"}, "Kkq"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"a1a8"}, "Kk"},  // capturing the a8 rook
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"e1f1"}, "kq"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"e1g1"}, "kq"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", {"h8h1"}, "Qq"},  // capture on h1 and rook move
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", {"e8d8"}, "KQ"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"e1d1", "e8d8", "d1e1", "d8e8", "a1a2"}, "-"},
    };
    for (const Case& c : cases) {
        auto b = boardFromFen(c.fen);
        play(*b, c.moves);
        const std::string fen = b->toFen();
        std::istringstream fields(fen);
        std::string placement, side, rights;
        fields >> placement >> side >> rights;
        EXPECT_EQ(rights, c.rightsAfter) << c.fen << " then " << c.moves.back();
        // The record for the current ply must be the shared one that matches the board's four
        // flags.
        EXPECT_EQ(b->castlingHistory[b->ply], &CastlingRights::forFlags(b->castleWhiteShort, b->castleWhiteLong,
                                                                        b->castleBlackShort, b->castleBlackLong));
        EXPECT_EQ(b->consistencyError(), "");
    }
}

TEST(MakeMove, CastlingMovesTheRookAndBack) {
    auto b = boardFromFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    const std::string before = b->toFen();
    play(*b, {"e1g1"});
    // After 0-0 the rook stands on f1 (column 7) and the king on g1, and h1 is empty.
    EXPECT_EQ(b->squares[2][7], WHITE_ROOK);
    EXPECT_EQ(b->squares[2][8], WHITE_KING);
    EXPECT_EQ(b->squares[2][9], EMPTY);
    play(*b, {"e8c8"});
    // Two plies with no pawn move or capture give a halfmove clock of 2, and Black's reply makes
    // it move 2.
    EXPECT_EQ(b->toFen(), "2kr3r/8/8/8/8/8/8/R4RK1 w - - 2 2");
    b->unmakeMove();
    b->unmakeMove();
    EXPECT_EQ(b->toFen(), before);
    EXPECT_EQ(b->consistencyError(), "");
}

TEST(MakeMove, PromotionCaptureMaterial) {
    auto b = boardFromFen("1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1");
    const float white = b->whiteMaterial, black = b->blackMaterial;
    struct Case {
        const char* move;
        float whiteChange, blackChange;
    };
    // With pawn 1, knight 3.25, rook 5 and queen 9.75, b8q gains 9.75 - 1 = 8.75 for White and
    // takes Black's 5-point rook. a8r gains 5 - 1 = 4 and captures nothing.
    const Case cases[] = {{"a7b8q", 8.75f, -5.0f}, {"a7b8n", 2.25f, -5.0f}, {"a7a8r", 4.0f, 0.0f}};
    for (const Case& c : cases) {
        play(*b, {c.move});
        EXPECT_EQ(b->whiteMaterial, white + c.whiteChange) << c.move;
        EXPECT_EQ(b->blackMaterial, black + c.blackChange) << c.move;
        EXPECT_EQ(b->consistencyError(), "");
        // Each case is taken back, so all three start from the same position.
        b->unmakeMove();
        EXPECT_EQ(b->whiteMaterial, white);
        EXPECT_EQ(b->blackMaterial, black);
    }
}

TEST(MakeMove, PinsAndChecks) {
    struct Case {
        const char* fen;
        const char* move;
        bool legal;
    };
    const Case cases[] = {
        {"4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", "Re2-e5", true},   // along the pin
        {"4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", "Re2xe7", true},   // taking the pinner
        {"4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", "Re2-d2", false},  // off the pin
        {"4k3/8/8/b7/8/8/3N4/4K3 w - - 0 1", "Nd2-f3", false},   // diagonal pin a5-e1
        {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", "Ke1-f1", false},     // along the checking rank
        {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", "Ke1-e2", true},
        {"4k3/8/8/4r3/8/8/8/2B1K3 w - - 0 1", "Bc1-e3", true},   // block
        {"4k3/8/8/4r3/8/8/8/2B1K3 w - - 0 1", "Bc1-d2", false},  // does not block
    };
    for (const Case& c : cases) {
        auto b = boardFromFen(c.fen);
        // Legality is judged from the generated list, so a move missing from it counts as illegal.
        EXPECT_EQ(contains(legalMoveTexts(*b), c.move), c.legal) << c.fen << " " << c.move;
    }
}

TEST(MakeMove, GenerationInCheckLeavesKeysAndMarksChecks) {
    // White in check from e5; Nc2-e3 blocks and attacks the black king on g4.
    auto b = boardFromFen("8/8/8/4r3/6k1/8/2N5/4K3 w - - 0 1");
    const uint64_t key = b->currentKey(), pawnKey = b->currentPawnKey();
    int list[MAX_MOVES];
    const int n = b->generateMoves(list, MAX_MOVES);
    // Generating moves in check must leave both keys unchanged.
    EXPECT_EQ(b->currentKey(), key);
    EXPECT_EQ(b->currentPawnKey(), pawnKey);
    EXPECT_EQ(b->consistencyError(), "");
    bool sawBlock = false;
    for (int i = 0; i < n; ++i) {
        if (moveToText(list[i]) == "Nc2-e3") {
            sawBlock = true;
            EXPECT_TRUE(givesCheckFlag(list[i]));
        }
        // King moves are expected never to carry the check mark.
        if (movePiece(list[i]) == WHITE_KING) {
            EXPECT_FALSE(givesCheckFlag(list[i]));
        }
    }
    EXPECT_TRUE(sawBlock);
}

TEST(MakeMove, HistoryBoundsAreEnforced) {
    auto b = newBoard();
    const std::vector<std::string> dance = {"g1f3", "g8f6", "f3g1", "f6g8"};
    while (b->ply < MAX_PLY - 1) play(*b, {dance[static_cast<size_t>(b->ply - 1) % 4]});
    EXPECT_EQ(b->ply, MAX_PLY - 1);
    const Move next = parseCoordinates(*b, dance[static_cast<size_t>(b->ply - 1) % 4]);
    ASSERT_NE(next, NO_MOVE);
    const uint64_t key = b->currentKey();
    // Past the last ply, makeMove throws and leaves the ply, the key and the tables as they were.
    EXPECT_THROW(b->makeMove(next), std::out_of_range);
    EXPECT_EQ(b->ply, MAX_PLY - 1);
    EXPECT_EQ(b->currentKey(), key);
    EXPECT_EQ(b->consistencyError(), "");
    // In check at the last ply no move can be made: generation still answers, with the same moves and
    // check marks as the same position at an early ply. Black's rook gives
    // check with the last move there is room for; Nc2-e3 blocks it with check.
    auto c = boardFromFen("7n/8/8/3r4/6k1/8/2N5/N3K3 w - - 0 3");
    const std::vector<std::string> knights = {"a1b3", "h8g6", "b3a1", "g6h8"};
    while (c->ply < MAX_PLY - 2) play(*c, {knights[static_cast<size_t>(c->ply - 5) % 4]});
    play(*c, {"d5e5"});
    ASSERT_EQ(c->ply, MAX_PLY - 1);
    ASSERT_TRUE(c->isInCheck());
    // Loading the same FEN again places the position at an early ply, which gives a reference
    // list.
    auto early = boardFromFen(c->toFen());
    int late[MAX_MOVES], expected[MAX_MOVES];
    const int n = c->generateMoves(late, MAX_MOVES);
    ASSERT_EQ(n, early->generateMoves(expected, MAX_MOVES));
    bool sawBlock = false;
    for (int i = 0; i < n; ++i) sawBlock = sawBlock || (moveToText(late[i]) == "Nc2-e3" && givesCheckFlag(late[i]));
    EXPECT_TRUE(sawBlock);
    // i runs up to n, so the NO_MOVE terminator is compared too.
    for (int i = 0; i <= n; ++i) EXPECT_EQ(late[i], expected[i]) << i;
    EXPECT_EQ(c->consistencyError(), "");
}
