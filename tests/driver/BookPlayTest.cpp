// A book built by the engine's own -makebook, then used in play: the whole road from PGN to "move" lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "EngineProcess.h"

namespace {

// Every game opens 1. c4 e5 2. Nc3 and White wins, so the book knows exactly one move in each position of that
// line; the search on its own would not choose 1. c4.
const char* const GAMES =
    "[Event \"a\"]\n[Result \"1-0\"]\n\n1. c4 e5 2. Nc3 Nf6 3. g3 d5 4. cxd5 Nxd5 1-0\n\n"
    "[Event \"b\"]\n[Result \"1-0\"]\n\n1. c4 e5 2. Nc3 Nc6 3. g3 g6 4. Bg2 Bg7 1-0\n\n"
    "[Event \"c\"]\n[Result \"1-0\"]\n\n1. c4 {English} e5 2. Nc3 Nf6 3. Nf3 Nc6 4. g3 d5 1-0\n";

// The engine's next move, skipping the thinking lines; a book move comes without any.
std::string nextMove(EngineProcess& engine, int& thinkingLines) {
    while (auto line = engine.readLine()) {
        if (line->rfind("move ", 0) == 0) return line->substr(5);
        if (EngineProcess::isThinkingLine(*line)) ++thinkingLines;
    }
    return "";
}

TEST(BookPlay, EngineBuildsABookAndThenPlaysFromIt) {
    char dir[] = "/tmp/tolvar-bookplay-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string folder = dir;
    std::ofstream(folder + "/games.pgn") << GAMES;

    {
        EngineProcess builder({"-makebook", folder + "/games.pgn", folder + "/opening"});
        // Threshold, failure rate, score, wins, minimum and maximum length.
        builder.send("-100000 100 0 1 4 40");
        builder.closeInput();
        builder.readToEnd();
        ASSERT_EQ(0, builder.waitExit()) << builder.errorOutput();
    }
    ASSERT_GT(std::filesystem::file_size(folder + "/opening.idx"), 0u);

    EngineProcess engine({}, "bookFile=" + folder + "/opening\n");
    engine.send({"xboard", "new", "level 0 1 0", "time 6000", "otim 6000", "go"});
    int thinkingLines = 0;
    EXPECT_EQ("c2c4", nextMove(engine, thinkingLines));
    engine.send({"time 6000", "otim 6000", "e7e5"});
    EXPECT_EQ("b1c3", nextMove(engine, thinkingLines));
    EXPECT_EQ(0, thinkingLines);

    // Out of the book the engine searches (and posts its thinking) again.
    engine.send({"time 6000", "otim 6000", "a7a6"});
    const std::string searched = nextMove(engine, thinkingLines);
    EXPECT_FALSE(searched.empty());
    EXPECT_GT(thinkingLines, 0);
    engine.send("quit");
    EXPECT_EQ(0, engine.waitExit());

    std::filesystem::remove_all(folder);
}

}  // namespace
