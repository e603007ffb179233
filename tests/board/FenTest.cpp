#include "BoardTestSupport.h"

TEST(Fen, RoundTrip) {
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1",
        "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 37",
        "4k3/8/8/8/8/8/8/4K2R b K - 12 60",
    };
    for (const char* fen : fens) {
        auto b = boardFromFen(fen);
        EXPECT_EQ(b->toFen(), fen);
        EXPECT_EQ(b->consistencyError(), "") << fen;
        EXPECT_FALSE(b->isRepetition()) << "earlier history must not match " << fen;
    }
}

TEST(Fen, PlyFromTheMoveNumber) {
    struct Case {
        const char* fen;
        int ply;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 3},   {"4k3/8/8/8/8/8/8/4K3 b - - 0 1", 4},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 2", 3},   {"4k3/8/8/8/8/8/8/4K3 w - - 0 3", 5},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 10", 19}, {"4k3/8/8/8/8/8/8/4K3 b - - 0 10", 20},
        {"4k3/8/8/8/8/8/8/4K3 w - -", 3},
    };
    for (const Case& c : cases) {
        auto b = boardFromFen(c.fen);
        EXPECT_EQ(b->ply, c.ply) << c.fen;
        EXPECT_EQ(b->ply % 2 == 1, (b->sideToMove == WHITE));
        EXPECT_EQ(b->setupPly, c.ply);
    }
    // A late move number keeps room for the search, with the right parity, and still prints back.
    auto late = boardFromFen("4k3/8/8/8/8/8/8/4K3 b - - 0 900");
    EXPECT_LE(late->ply, MAX_PLY / 2);
    EXPECT_EQ(late->ply % 2, 0);
    EXPECT_EQ(late->toFen(), "4k3/8/8/8/8/8/8/4K3 b - - 0 900");
}

TEST(Fen, EnPassantComesFromThePreviousMove) {
    auto b = boardFromFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    EXPECT_EQ(b->moveHistory[b->ply - 1], makeMoveCode(8, 5, 6, 5, BLACK_PAWN, 0));
    EXPECT_EQ(b->epFileHistory[b->ply], 5);
    EXPECT_TRUE(contains(legalMoveTexts(*b), "e5xd6"));
    EXPECT_THROW(b->unmakeMove(), std::out_of_range);  // the recorded push was never played here
    auto none = boardFromFen("4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1");
    EXPECT_FALSE(contains(legalMoveTexts(*none), "e5xd6"));
}

TEST(Fen, RepetitionAfterASetUp) {
    auto b = boardFromFen("4k3/8/8/8/8/8/8/4K1N1 w - - 0 1");
    play(*b, {"g1f3", "e8d8", "f3g1"});
    EXPECT_FALSE(b->isRepetition());
    play(*b, {"d8e8"});
    EXPECT_TRUE(b->isRepetition());
    EXPECT_EQ(b->halfmoveClock(), 4);
}

TEST(Fen, MalformedSetUpsAreRefusedAndChangeNothing) {
    const char* bad[] = {
        "",
        "4k3/8/8/8/8/8/8/4K3 w - - 0",          // five fields
        "4k3/8/8/8/8/8/8/4K3 w - - 0 1 extra",  // seven fields
        "4k3/8/8/8/8/8/8/4K3",                  // placement only
        "4k3/8/8/8/8/8/8/4X3 w - - 0 1",        // bad piece letter
        "4k3/8/8/8/8/8/8/4K2 w - - 0 1",        // short rank
        "4k3/8/8/8/8/8/8/4K4 w - - 0 1",        // long rank
        "4k3/8/8/8/8/8/8/K3K3 w - - 0 1",       // two white kings
        "8/8/8/8/8/8/8/4K3 w - - 0 1",          // no black king
        "4k3/8/8/8/8/8/8/8/4K3 w - - 0 1",      // nine ranks
        "4k3/8/8/8/8/8/4K3 w - - 0 1",          // seven ranks
        "4k2P/8/8/8/8/8/8/4K3 w - - 0 1",       // pawn on the last rank
        "4k3/8/8/8/8/8/8/p3K3 w - - 0 1",       // pawn on the first rank
        "4k3/8/8/8/8/8/8/4K2R w - - 0 1x",      // bad move number
        "4k3/8/8/8/8/8/8/4K3 x - - 0 1",        // bad side
        "4k3/8/8/8/8/8/8/4K3 w - - 0 0",        // move number 0
        "4k3/8/8/8/8/8/8/4K3 w - - -1 1",       // negative clock
        "4k3/8/8/8/8/8/8/4R1K1 w - - 0 1",      // White to move could take the king
        "4k3/8/8/8/8/8/8/4K2R w KK - 0 1",      // repeated castling letter
        "4k3/8/8/8/8/8/8/4K2R w Q - 0 1",       // castling right without its rook
        "4k3/8/8/8/8/8/8/3K3R w K - 0 1",       // castling right without its king
        "4k3/8/8/8/8/8/8/4K3 w - d6 0 1",       // en passant without the pawn
        "4k3/8/8/3pP3/8/8/8/4K3 w - d3 0 1",    // en passant on the wrong rank
        "4k3/8/8/3pP3/8/8/8/4K3 w - d66 0 1",
    };
    auto b = newBoard();
    play(*b, {"e2e4", "c7c5"});
    const std::string before = b->toFen();
    const uint64_t key = b->currentKey();
    for (const char* fen : bad) {
        try {
            b->setFromFen(fen);
            ADD_FAILURE() << "accepted: " << fen;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("bad FEN"), std::string::npos) << e.what();
        }
        EXPECT_EQ(b->toFen(), before) << fen;
        EXPECT_EQ(b->currentKey(), key) << fen;
    }
    EXPECT_EQ(b->consistencyError(), "");
}
