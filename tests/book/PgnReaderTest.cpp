/*
 * Feeds PGN text through PgnReader and compares each game, flattened by describe into one line,
 * against expected strings. The cases cover comments, variations, glyphs, escapes, several games,
 * damaged input and line numbering. readAll reuses one PgnGame for every call of next, so each
 * case also checks that nothing from an earlier game carries over.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "book/PgnReader.h"

namespace {

// A game as one comparable line: "moves | result | flags".
std::string describe(const PgnGame& g) {
    std::string text;
    // Moves are joined by single spaces; a game without moves leaves the text empty, which is why
    // the tags-only case reads " | none".
    for (const std::string& m : g.moves) text += (text.empty() ? "" : " ") + m;
    // Indexed by the result's integer value, so these names must keep the enum's order.
    const char* results[] = {"1-0", "0-1", "draw", "*", "none"};
    text += std::string(" | ") + results[static_cast<int>(g.result)];
    // Flagged only when the game does not start from the usual position; a FEN tag that gives that
    // position stays unflagged.
    if (!g.fromStartPosition) text += " | setup";
    if (!g.badToken.empty()) text += " | bad " + g.badToken;
    return text;
}

std::vector<std::string> readAll(const std::string& pgn) {
    std::istringstream in(pgn);
    PgnReader reader(in);
    PgnGame game;
    std::vector<std::string> games;
    while (reader.next(game)) games.push_back(describe(game));
    return games;
}

struct Case {
    const char* name;
    const char* pgn;
    std::vector<std::string> games;
};

TEST(PgnReaderTest, SplitsMovetextIntoGames) {
    // The text kept for each move includes check and mate marks and promotion letters but drops
    // the !, ? and $ glyphs; a game cut off without a result reads as none.
    const Case cases[] = {
        {"plain", "[Event \"x\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 1-0\n", {"e4 e5 Nf3 | 1-0"}},
        {"no tags, result on the move line", "1.e4 e5 2.Qh5 Nc6 0-1", {"e4 e5 Qh5 Nc6 | 0-1"}},
        {"movetext over many lines", "[A \"1\"]\n1. d4\nd5\n2.\nc4 1/2-1/2\n", {"d4 d5 c4 | draw"}},
        {"black move numbers", "1. e4 1... e5 2. Nf3 2...Nc6 *", {"e4 e5 Nf3 Nc6 | *"}},
        {"brace comments, also across lines, and a semicolon comment",
         "1. e4 {best by test; [not a tag] (nor a variation)} e5 ; move 1-0 here is a comment\n"
         "2. Nf3 {a long\ncomment over\nthree lines} Nc6 1-0",
         {"e4 e5 Nf3 Nc6 | 1-0"}},
        {"nested variations with comments and results inside",
         "1. e4 (1. d4 d5 (1... Nf6 2. c4 {)} 0-1) 2. c4) e5 (1... c5 *) 2. Nf3 0-1",
         {"e4 e5 Nf3 | 0-1"}},
        {"glyphs and suffix marks",
         "1. e4! $1 e5?! $14 2. Qh5!? Nc6 3. Bc4 Nf6?? 4. Qxf7# 1-0",
         {"e4 e5 Qh5 Nc6 Bc4 Nf6 Qxf7# | 1-0"}},
        {"escape lines", "% produced by some tool\n1. e4\n%1. d4 is not a move\ne5 1-0", {"e4 e5 | 1-0"}},
        {"tag values with brackets and escaped quotes",
         "[Event \"a ] \\\"b\\\" [c\"]\n[Site \"?\"]\n1. e4 1-0",
         {"e4 | 1-0"}},
        {"several games, the second without a result",
         "[E \"1\"]\n1. e4 e5 1-0\n\n[E \"2\"]\n1. d4 d5\n\n[E \"3\"]\n1. c4 0-1\n",
         {"e4 e5 | 1-0", "d4 d5 | none", "c4 | 0-1"}},
        {"input ends inside a game", "[E \"1\"]\n1. e4 e5 1-0\n[E \"2\"]\n1. d4", {"e4 e5 | 1-0", "d4 | none"}},
        {"promotions and castling keep their text",
         "1. O-O O-O-O 2. e8=Q+ exd1=N# 3. 0-0 1-0",
         {"O-O O-O-O e8=Q+ exd1=N# 0-0 | 1-0"}},
        {"a set-up position", "[FEN \"8/8/8/8/8/8/4K3/4k3 w - - 0 1\"]\n1. Kd3 1-0", {"Kd3 | 1-0 | setup"}},
        {"the usual start written as FEN",
         "[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\"]\n1. e4 1-0",
         {"e4 | 1-0"}},
        {"stray characters are reported", "1. e4 , e5 ) 1-0", {"e4 e5 | 1-0 | bad ,"}},
        {"a null move is reported", "1. e4 -- 2. d4 1-0", {"e4 d4 | 1-0 | bad -"}},
        {"comment before the first game and blank input after the last",
         "{file header}\n\n1. e4 1-0\n\n  \n",
         {"e4 | 1-0"}},
        {"nothing but tags", "[E \"1\"]\n[R \"*\"]\n", {" | none"}},
        {"empty input", "", {}},
        {"windows line ends", "[E \"1\"]\r\n1. e4\r\ne5 0-1\r\n", {"e4 e5 | 0-1"}},
    };
    // The whole list of games is compared, so a split in the wrong place fails just as a wrong
    // move does.
    for (const Case& c : cases) EXPECT_EQ(readAll(c.pgn), c.games) << c.name;
}

TEST(PgnReaderTest, GameStartsAtItsFirstTagOrMove) {
    std::istringstream in("[E \"1\"]\n1. e4 1-0\n\n\n1. d4 0-1\n");
    PgnReader reader(in);
    PgnGame game;
    ASSERT_TRUE(reader.next(game));
    EXPECT_EQ(game.firstLine, 1);
    ASSERT_TRUE(reader.next(game));
    EXPECT_EQ(game.firstLine, 5);
    // After the last game, next answers false.
    EXPECT_FALSE(reader.next(game));
}

}  // namespace
