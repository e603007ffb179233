#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ToolRunner.h"
#include "board/Board.h"
#include "board/ReplayBoard.h"
#include "book/PgnReader.h"

namespace {

// Four games: a queen left en prise, a walk into the four-move mate, an illegal king move and a mate
// from a set-up position with Black to move.
const char* const FIXTURE =
    "[Event \"Queen left en prise\"]\n"
    "[Site \"?\"]\n"
    "[White \"Alpha\"]\n"
    "[Black \"Beta \\\"the\\\" tester\"]\n"
    "[Result \"1-0\"]\n"
    "\n"
    "1. d4 e5 2. dxe5 Qg5 {the blunder} 3. Bxg5 1-0\n"
    "\n"
    "[Event \"Scholar's mate\"]\n"
    "[Result \"1-0\"]\n"
    "\n"
    "1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0\n"
    "\n"
    "[Event \"Illegal\"]\n"
    "[Result \"*\"]\n"
    "\n"
    "1. e4 e5\n"
    "2. Ke3 *\n"
    "\n"
    "[Event \"Set-up\"]\n"
    "[SetUp \"1\"]\n"
    "[FEN \"r5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 30\"]\n"
    "[Result \"0-1\"]\n"
    "\n"
    "30... Ra1# 0-1\n";

std::vector<PgnGame> readGames(const std::string& text) {
    std::istringstream in(text);
    PgnReader reader(in);
    reader.keepDetails(true);
    std::vector<PgnGame> games;
    for (PgnGame g; reader.next(g);) games.push_back(g);
    return games;
}

TEST(AnnotateTest, MarksTheBlunderAndWritesValidPgn) {
    ToolFolder folder;
    folder.write("in.pgn", FIXTURE);
    const ToolRun r = folder.run("annotate in.pgn out.pgn --depth 4");

    // The illegal game is reported with its line and skipped; the others are written.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("in.pgn:18: game 3 skipped: illegal move \"2. Ke3\""), std::string::npos) << r.err;
    const std::string out = folder.read("out.pgn");
    const std::vector<PgnGame> games = readGames(out);
    ASSERT_EQ(games.size(), 3u) << out;

    // Tags kept (an escaped quote included), moves and results as they were.
    const std::vector<PgnGame> original = readGames(FIXTURE);
    const size_t kept[] = {0, 1, 3};
    for (size_t i = 0; i < games.size(); i++) {
        const PgnGame& in = original[kept[i]];
        EXPECT_TRUE(games[i].badToken.empty()) << games[i].badToken;
        EXPECT_EQ(games[i].moves, in.moves);
        EXPECT_EQ(games[i].result, in.result);
        for (size_t t = 0; t < in.tags.size(); t++) EXPECT_EQ(games[i].tag(in.tagName(t)), in.tagValue(t));
    }
    EXPECT_EQ(games[0].tag("Black"), "Beta \"the\" tester");
    EXPECT_NE(out.find("[Black \"Beta \\\"the\\\" tester\"]"), std::string::npos);

    // A line break in movetext is a blank.
    std::string flat = out;
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    // The queen left en prise is a blunder with a better line; a mate in one is written as one.
    const size_t blunder = flat.find("2... Qg5 $4 {[%eval ");
    ASSERT_NE(blunder, std::string::npos) << out;
    const size_t better = flat.find("(2... ", blunder);
    EXPECT_LT(better, flat.find(") 3. Bxg5", blunder)) << out;
    EXPECT_NE(flat.find("3... Nf6 $4 {[%eval #1]}"), std::string::npos) << out;
    // A mating move gets no evaluation; the game's own comments are not kept.
    EXPECT_NE(flat.find("4. Qxf7# {Average loss per move:"), std::string::npos) << out;
    EXPECT_NE(flat.find("30... Ra1# {Average loss per move: Black 0 cp (1 move)} 0-1"), std::string::npos) << out;
    EXPECT_EQ(out.find("the blunder"), std::string::npos);

    // White played well in the first game, Black did not.
    const size_t summary = flat.find("{Average loss per move: White ");
    ASSERT_NE(summary, std::string::npos);
    int white = -1, black = -1;
    ASSERT_EQ(std::sscanf(flat.c_str() + summary, "{Average loss per move: White %d cp (%*d moves), Black %d", &white,
                          &black),
              2)
        << flat.substr(summary, 100);
    EXPECT_LT(white, 50);
    EXPECT_GT(black, 300);

    for (const std::string& line : splitLines(out)) EXPECT_LE(line.size(), 80u) << line;
    // Only the output is left in the folder, no temporary file.
    std::vector<std::string> entries = folder.entries();
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"in.pgn", "out.pgn"}));

    // An independent reader takes every game, variations included, without a complaint.
    if (std::ifstream("/usr/games/pgn-extract").good()) {
        const std::string command = "/usr/games/pgn-extract -s -r '" + folder.file("out.pgn") + "' 2>&1";
        FILE* p = popen(command.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string report;
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) report.append(buffer, n);
        EXPECT_EQ(pclose(p), 0);
        EXPECT_EQ(report, "") << report;
    } else {
        std::printf("pgn-extract is not installed: its check is skipped\n");
    }
}

TEST(AnnotateTest, AForcedReplyIsScoredNotGivenTheLastSearchsScore) {
    // After 1. Rd8+ Black has one reply, which the engine plays without a search. White, a rook and a queen up,
    // must still be shown winning there, not scored with the previous search's value from the other side.
    ToolFolder folder;
    folder.write("in.pgn",
                 "[Event \"Forced\"]\n[SetUp \"1\"]\n[FEN \"6k1/5p1p/6p1/8/8/8/5PPP/3RQ1K1 w - - 0 1\"]\n"
                 "[Result \"*\"]\n\n1. Rd8+ Kg7 *\n");
    const ToolRun r = folder.run("annotate in.pgn out.pgn --depth 4");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string out = folder.read("out.pgn");
    const size_t check = out.find("Rd8+ {[%eval ");
    ASSERT_NE(check, std::string::npos) << out;
    EXPECT_NE(out[check + 13], '-') << out;
}

TEST(AnnotateTest, BadArgumentsAndInputsLeaveTheOutputAlone) {
    ToolFolder folder;
    folder.write("in.pgn", "1. e4 e5 1-0\n");
    folder.write("out.pgn", "older output\n");
    struct Case {
        const char* arguments;
        const char* message;
    };
    const Case cases[] = {
        {"annotate in.pgn", "usage: tolvar-tool annotate"},
        {"annotate in.pgn out.pgn --depth 3 --movetime 100", "either --movetime or --depth"},
        {"annotate in.pgn out.pgn --depth 0", "--depth takes a number"},
        {"annotate in.pgn out.pgn --threads x", "--threads takes a number"},
        {"annotate in.pgn out.pgn --movetime", "--movetime needs a value"},
        {"annotate in.pgn out.pgn --fast", "unknown option --fast"},
        {"annotate missing.pgn out.pgn", "cannot read missing.pgn"},
        {"annotate . out.pgn", "is a folder"},
        {"annotate in.pgn no-such-folder/out.pgn", "cannot write beside no-such-folder/out.pgn"},
    };
    for (const Case& c : cases) {
        const ToolRun r = folder.run(c.arguments);
        EXPECT_EQ(r.status, 2) << c.arguments;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << ": " << r.err;
        EXPECT_EQ(folder.read("out.pgn"), "older output\n") << c.arguments;
        EXPECT_EQ(folder.entries().size(), 2u) << c.arguments;
    }
    // A good run replaces it; an empty input gives an empty output.
    EXPECT_EQ(folder.run("annotate in.pgn out.pgn --depth 2").status, 0);
    EXPECT_NE(folder.read("out.pgn").find("1. e4 {[%eval"), std::string::npos);
    folder.write("empty.pgn", "");
    EXPECT_EQ(folder.run("annotate empty.pgn out.pgn --depth 2").status, 0);
    EXPECT_EQ(folder.read("out.pgn"), "");
}

}  // namespace
