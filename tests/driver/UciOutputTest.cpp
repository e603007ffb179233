/*
 * Checks the UCI text helpers. uciScore turns a search score, plus a mate length in plies, into
 * centipawns or a mate count in moves. uciMoveText writes a generated move in UCI notation. Each
 * move is looked up in the board's generated list by its xboard coordinate text, compared without
 * regard to case.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

#include "board/Board.h"
#include "board/MoveText.h"
#include "driver/UciOutput.h"
#include "search/SearchConstants.h"

namespace {

// The xboard text writes a Black promotion in upper case.
std::string lowerCase(std::string s) {
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

// Plain scores come out in hundredths: 0.37 gives 37, -1.5 gives -150. Mate plies become moves for
// the side to move. Winning lengths of 1, 3 and 5 plies give 1, 2 and 3; losing lengths of 2 and 4
// give -1 and -2. A score of 100.0, or a mating score with 0 plies, comes out as a non-mate
// ±99999.
TEST(UciOutput, ScoreMapping) {
    struct Case {
        float score;
        int matePlies;
        bool isMate;
        int value;
    } cases[] = {
        {0.37f, 0, false, 37},           {-1.5f, 0, false, -150},
        {100.0f, 0, false, 99999},  // a big evaluation is no mate
        {MATE_SCORE, 1, true, 1},        {MATE_SCORE, 3, true, 2},
        {MATE_SCORE, 5, true, 3},        {-MATE_SCORE, 2, true, -1},
        {-MATE_SCORE, 4, true, -2},      {MATE_SCORE, 0, false, 99999},  // the line shows no mate: no count is made up
        {-MATE_SCORE, 0, false, -99999},
    };
    for (const Case& c : cases) {
        const UciScore s = uciScore(c.score, c.matePlies);
        EXPECT_EQ(s.isMate, c.isMate) << c.score << " " << c.matePlies;
        EXPECT_EQ(s.value, c.value) << c.score << " " << c.matePlies;
    }
}

// Castling written "O-O" or "O-O-O" must come out as the king's two-square move. Promotions keep
// their lower-case piece letter, and en passant is a plain from-to move.
TEST(UciOutput, MoveText) {
    struct Case {
        const char* fen;
        const char* coordinates;  // the move as the xboard driver writes it
        const char* uci;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O", "e1g1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O-O", "e1c1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O", "e8g8"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O-O", "e8c8"},
        {"8/4P3/8/8/8/8/k7/7K w - - 0 1", "e7e8q", "e7e8q"},
        {"8/4P3/8/8/8/8/k7/7K w - - 0 1", "e7e8n", "e7e8n"},
        {"7k/8/8/8/8/8/4p3/K7 b - - 0 1", "e2e1r", "e2e1r"},
        {"7k/8/8/8/8/8/4p3/K7 b - - 0 1", "e2e1b", "e2e1b"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "e5d6"},
    };
    for (const Case& c : cases) {
        auto board = std::make_unique<Board>();
        board->setFromFen(c.fen);
        int list[MAX_MOVES];
        const int n = board->generateMoves(list, MAX_MOVES);
        Move move = NO_MOVE;
        // Only one generated move matches each case; if several did, the last one would win.
        for (int i = 0; i < n; i++)
            if (lowerCase(moveToCoordinates(list[i])) == lowerCase(c.coordinates)) move = list[i];
        ASSERT_NE(move, NO_MOVE) << c.coordinates;
        char text[6];
        uciMoveText(move, text);
        EXPECT_STREQ(text, c.uci) << c.fen;
    }
    // NO_MOVE writes the UCI null move "0000".
    char none[6];
    uciMoveText(NO_MOVE, none);
    EXPECT_STREQ(none, "0000");
}

}  // namespace
