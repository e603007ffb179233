// Game adjudication and move input on a driver built in the test, reading and writing string streams.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "driver/WBTolvar.h"

namespace {

// in and out are declared before engine, so they are built before it and destroyed after it.
struct Driver {
    std::istringstream in;
    std::ostringstream out;
    std::unique_ptr<WBTolvar> engine;

    explicit Driver(Settings settings = quietSettings()) { engine = std::make_unique<WBTolvar>(settings, in, out); }
    // Book and thinking output are off, so take() sees only the lines that the tested calls write.
    static Settings quietSettings() {
        Settings s = Settings::defaults();
        s.useBook = false;
        s.postThinking = false;
        return s;
    }
    // Returns and empties the buffer, so each check sees only the output written since the last
    // take().
    std::string take() {
        std::string text = out.str();
        out.str("");
        return text;
    }
};

struct ResignCase {
    const char* name;
    bool resign;
    float resignVal;
    float scores[3];
    driver::Turn engineSide;
    bool engineWhite;
    const char* line;  // "" for no resignation
};

// Resignation needs all three recorded scores strictly below -resignVal. With a threshold of 9, a
// score of -9.0 is not enough, and neither is an oldest score of -1.0. The result line names the
// engine's colour from engineLastPlayedWhite: false gives "1-0 {Black resigns}".
TEST(Resignation, NeedsThreeScoresStrictlyBelowTheThreshold) {
    const ResignCase cases[] = {
        {"all below", true, 9.0f, {-9.5f, -9.2f, -10.0f}, driver::Turn::B, false, "1-0 {Black resigns}\n"},
        {"white engine", true, 9.0f, {-9.5f, -9.2f, -10.0f}, driver::Turn::B, true, "0-1 {White resigns}\n"},
        {"one equal to the threshold", true, 9.0f, {-9.5f, -9.0f, -10.0f}, driver::Turn::B, false, ""},
        {"oldest not low enough", true, 9.0f, {-1.0f, -9.2f, -10.0f}, driver::Turn::A, false, ""},
        {"resign switched off", false, 9.0f, {-20.0f, -20.0f, -20.0f}, driver::Turn::A, false, ""},
        {"force mode", true, 9.0f, {-20.0f, -20.0f, -20.0f}, driver::Turn::Nobody, false, ""},
        {"lower threshold", true, 5.0f, {-5.5f, -6.0f, -5.1f}, driver::Turn::A, true, "0-1 {White resigns}\n"},
    };
    for (const ResignCase& c : cases) {
        Settings s = Driver::quietSettings();
        s.resign = c.resign;
        s.resignVal = c.resignVal;
        Driver d(s);
        d.engine->engineSide = c.engineSide;
        d.engine->engineLastPlayedWhite = c.engineWhite;
        // Exactly three scores are recorded, so the cases test the full window.
        for (float score : c.scores) d.engine->recordScore(score);
        // checkGameEnd must return true exactly when a line is expected.
        EXPECT_EQ(c.line[0] != '\0', d.engine->checkGameEnd()) << c.name;
        EXPECT_EQ(c.line, d.take()) << c.name;
    }
}

TEST(Resignation, NamesTheEnginesColourNotTheSideOnMove) {
    // After "new" and "go" the engine plays White; once it has moved, Black is on move.
    Settings s = Driver::quietSettings();
    s.resign = true;
    // Whether or not Black's reply "e7e5" follows the engine's move, the engine played White, and
    // that colour resigns.
    for (const char* afterGo : {"", "e7e5"}) {
        Driver d(s);
        d.engine->processLine("new");
        d.engine->processLine("go");
        if (*afterGo != '\0') d.engine->processLine(afterGo);
        // Drops the move output, so only the result line is compared below.
        d.take();
        for (int i = 0; i < 3; ++i) d.engine->recordScore(-10.0f);
        EXPECT_TRUE(d.engine->checkGameEnd());
        EXPECT_EQ("0-1 {White resigns}\n", d.take());
    }
    // After "new" the engine answers as Black.
    Driver d(s);
    d.engine->processLine("new");
    // A user move right after "new" makes the engine answer as Black.
    d.engine->processLine("e2e4");
    d.take();
    for (int i = 0; i < 3; ++i) d.engine->recordScore(-10.0f);
    EXPECT_TRUE(d.engine->checkGameEnd());
    EXPECT_EQ("1-0 {Black resigns}\n", d.take());
}

// A "result" line leaves the three low scores in place, so resignation still fires; "new" clears
// them, and nothing is written after that.
TEST(Resignation, NewClearsTheScoresAndResultLinesDoNot) {
    Settings s = Driver::quietSettings();
    s.resign = true;
    Driver d(s);
    d.engine->engineSide = driver::Turn::B;
    for (int i = 0; i < 3; ++i) d.engine->recordScore(-10.0f);
    d.engine->processLine("result 0-1");
    EXPECT_TRUE(d.engine->checkGameEnd());
    d.engine->processLine("new");
    d.take();
    EXPECT_FALSE(d.engine->checkGameEnd());
    EXPECT_EQ("", d.take());
}

struct AdjudicationCase {
    const char* fen;
    const char* line;
};

TEST(CheckGameEnd, ResultLinesOfPositions) {
    const AdjudicationCase cases[] = {
        {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", "0-1 {Black mates}\n"},
        {"6k1/5ppp/8/8/8/8/8/K2R4 b - - 0 1", ""},
        {"3R2k1/5ppp/8/8/8/8/8/K7 b - - 0 1", "1-0 {White mates}\n"},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "1/2-1/2 {Stalemate}\n"},
        {"8/8/4k3/8/8/4K3/8/8 w - - 0 1", "1/2-1/2 {Draw. Insufficient material}\n"},
        {"8/8/4k3/8/8/4K3/8/5B2 b - - 0 1", "1/2-1/2 {Draw. Insufficient material}\n"},
        {"8/8/4k3/8/8/4K3/8/5R2 b - - 0 1", ""},
        // Only dead positions are claimed: two minor pieces can still mate unless they are bishops, one on
        // each side, on squares of one colour.
        {"8/8/4k3/8/8/4K3/8/6n1 w - - 0 1", "1/2-1/2 {Draw. Insufficient material}\n"},
        {"8/8/4k3/5b2/8/4K3/8/5B2 w - - 0 1", "1/2-1/2 {Draw. Insufficient material}\n"},
        {"8/8/4k3/4b3/8/4K3/8/5B2 w - - 0 1", ""},
        {"8/8/4k3/8/3n4/4K3/8/5B2 w - - 0 1", ""},
        {"8/8/4k3/8/8/4K3/8/1N4N1 b - - 0 1", ""},
        {"8/8/4k3/8/8/4K3/8/2B2B2 b - - 0 1", ""},
        // Stalemate comes before the material test.
        {"k7/2K5/2N5/8/8/8/8/8 b - - 0 1", "1/2-1/2 {Stalemate}\n"},
    };
    for (const AdjudicationCase& c : cases) {
        Driver d;
        // The position is set directly on the board, with no moves played, so only the position
        // decides.
        d.engine->board().setFromFen(c.fen);
        EXPECT_EQ(c.line[0] != '\0', d.engine->checkGameEnd()) << c.fen;
        EXPECT_EQ(c.line, d.take()) << c.fen;
    }
}

struct MoveInputCase {
    const char* fen;
    const char* line;
    bool accepted;
    int promotion;  // promotion code of the move made, when accepted
};

TEST(ParseUserMove, PromotionLettersAndPlainMoves) {
    const char* const promote = "k7/4P3/8/8/8/8/8/4K3 w - - 0 1";
    const char* const start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    // A fifth character that is not a letter, such as '.' or a blank, is ignored. A letter must
    // name a promotion piece that the move allows, in either case, so e7e8x, e7e8k and e2e4q are
    // refused.
    const MoveInputCase cases[] = {
        {promote, "e7e8q", true, WHITE_QUEEN},
        {promote, "e7e8Q", true, WHITE_QUEEN},
        {promote, "e7e8n", true, WHITE_KNIGHT},
        {promote, "e7e8R", true, WHITE_ROOK},
        {promote, "e7e8x", false, 0},
        {promote, "e7e8k", false, 0},
        {start, "e2e4", true, 0},
        {start, "e2e4q", false, 0},
        {start, "e2e4.", true, 0},
        {start, "e2e4 and more", true, 0},
        {start, "e2e5", false, 0},
    };
    for (const MoveInputCase& c : cases) {
        Driver d;
        d.engine->board().setFromFen(c.fen);
        // A kept ply count shows whether a move was made, and it indexes that move in moveHistory.
        const int plyBefore = d.engine->board().ply;
        EXPECT_EQ(c.accepted, d.engine->parseUserMove(c.line)) << c.line;
        // Every line of four or more characters is echoed with a line end, refused ones included.
        EXPECT_EQ(std::string(c.line) + "\n", d.take()) << c.line;
        if (c.accepted) {
            // ASSERT stops this case here, so that moveHistory[plyBefore] is read only after a
            // move was really added.
            ASSERT_EQ(plyBefore + 1, d.engine->board().ply);
            EXPECT_EQ(c.promotion, movePromotion(d.engine->board().moveHistory[plyBefore])) << c.line;
        } else {
            EXPECT_EQ(plyBefore, d.engine->board().ply);
        }
    }
    // Without a letter the first promotion that generation lists is made.
    Driver d;
    d.engine->board().setFromFen(promote);
    ASSERT_TRUE(d.engine->parseUserMove("e7e8"));
    EXPECT_TRUE(isPromotion(d.engine->board().moveHistory[d.engine->board().ply - 1]));
}

// Lines shorter than four characters are refused and not echoed.
TEST(ParseUserMove, ShortLinesAreNotEchoed) {
    Driver d;
    for (const char* line : {"", "e2", "e2e"}) {
        EXPECT_FALSE(d.engine->parseUserMove(line));
        EXPECT_EQ("", d.take());
    }
}

}  // namespace

namespace {
// xboard sends increments below a second as decimals ("level 0 0:10 0.1"); they are read to the millisecond.
TEST(Level, DecimalIncrements) {
    // "0:10" is minutes and seconds; the increment is in seconds and becomes milliseconds: 0.1
    // gives 100, 1.25 gives 1250, and 0.0005, half a millisecond, gives 0.
    const struct {
        const char* line;
        int incrementMs;
    } cases[] = {{"level 0 0:10 0.1", 100}, {"level 0 1 2", 2000}, {"level 40 5 1.25", 1250}, {"level 0 1 0.0005", 0}};
    for (const auto& c : cases) {
        Driver d;
        d.engine->processLine(c.line);
        EXPECT_EQ(d.engine->clock.increment, c.incrementMs) << c.line;
        // A level command writes no output.
        EXPECT_EQ(d.take(), "") << c.line;
    }
}
}  // namespace
