#include "BoardTestSupport.h"

// Moves written as a game record writes them, mark included: the cases where a writer goes wrong.
TEST(SanWriter, MarksAndDisambiguation) {
    struct Case {
        const char* fen;
        const char* move;  // coordinates
        const char* san;
    };
    const Case cases[] = {
        // Castling both ways, and a castle that gives check with its rook.
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", "O-O"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", "O-O-O"},
        {"3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", "O-O-O+"},
        // Promotions: to a queen that checks, to a knight that does not, with a capture.
        {"1r6/P7/8/8/8/8/8/k1K5 w - - 0 1", "a7a8q", "a8=Q+"},
        {"1r6/P7/8/8/8/8/8/k1K5 w - - 0 1", "a7a8n", "a8=N"},
        {"1r6/P7/8/8/8/8/8/k1K5 w - - 0 1", "a7b8r", "axb8=R"},
        // Two knights reach d2: the file tells them apart.
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "b1d2", "Nbd2"},
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "f3d2", "Nfd2"},
        // Two rooks on one file: the rank.
        {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "a1a3", "R1a3"},
        {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "a5a3", "R5a3"},
        // Three queens reach e1: one shares a file with a rival and a rank with another, so both.
        {"8/8/1k6/8/4Q2Q/8/K7/7Q w - - 0 1", "h4e1", "Qh4e1"},
        {"8/8/1k6/8/4Q2Q/8/K7/7Q w - - 0 1", "e4e1", "Qee1"},
        // A pinned knight is no rival.
        {"4k3/4r3/8/8/8/2N1N3/8/4K3 w - - 0 1", "c3d5", "Nd5"},
        // En passant, and a pawn capture that checks.
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "exd6"},
        {"8/8/2k5/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", "exd5+"},
        // Checkmate, and a check that is not mate.
        {"6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", "a1a8", "Ra8#"},
        {"6k1/6pp/8/8/8/8/5PPP/R5K1 w - - 0 1", "a1a8", "Ra8+"},
    };
    for (const Case& c : cases) {
        auto b = boardFromFen(c.fen);
        const Move m = parseCoordinates(*b, c.move);
        ASSERT_NE(m, NO_MOVE) << c.fen << " " << c.move;
        const std::string before = b->toFen();
        EXPECT_EQ(moveToSanWithMark(*b, m), c.san) << c.fen << " " << c.move;
        EXPECT_EQ(b->toFen(), before) << "the board is left as it was";
        EXPECT_EQ(parseSan(*b, c.san), m) << c.san << " reads back as the same move";
    }
}
