#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "../search/SearchTestSupport.h"
#include "driver/ThinkingOutput.h"

// The thinking lines the xboard driver makes of a search's reports.
namespace {
// "depth score time nodes " and the rest of a thinking line.
struct ThinkingLine {
    int depth = 0;
    int score = 0;
    long long time = 0;
    long long nodes = 0;
    std::string rest;
};
bool parseThinking(const std::string& line, ThinkingLine& t) {
    int used = 0;
    if (std::sscanf(line.c_str(), "%d %d %lld %lld %n", &t.depth, &t.score, &t.time, &t.nodes, &used) != 4)
        return false;
    if (used == 0 || line[used - 1] != ' ') return false;
    t.rest = line.substr(static_cast<size_t>(used));
    return true;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// A fixture whose search reports to thinking lines on standard output, as the engine's would.
struct ThinkingFixture : SearchFixture {
    ThinkingOutput thinking;
    explicit ThinkingFixture(const std::string& fen, Settings s = quietSettings())
        : SearchFixture(fen, s), thinking(std::cout) {
        thinking.post = settings.postThinking;
        thinking.valuesAbsolute = settings.valuesAbsolute;
        search->reporter = &thinking;
    }
};

TEST(RootSearch, ThinkingLines) {
    Settings settings = quietSettings();
    settings.postThinking = true;
    ThinkingFixture f("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", settings);
    testing::internal::CaptureStdout();
    f.searchRoot(NO_TIME_LIMIT, 5);
    const std::vector<std::string> out = lines(testing::internal::GetCapturedStdout());
    int lastIteration = 0;
    for (const std::string& line : out) {
        ThinkingLine t;
        ASSERT_TRUE(parseThinking(line, t)) << line;
        const size_t bracket = t.rest.find("   (");
        if (bracket == std::string::npos) {
            // Iteration line: the variation's moves, each followed by one blank.
            EXPECT_EQ(t.depth, lastIteration == 0 ? 2 : lastIteration + 1) << line;
            lastIteration = t.depth;
            EXPECT_TRUE(t.rest.empty() || (t.rest.back() == ' ' && t.rest.find("  ") == std::string::npos)) << line;
            if (t.depth > 2) {
                EXPECT_FALSE(t.rest.empty()) << "a principal variation: " << line;
            }
        } else {
            // Progress line: "move   (i/count)" for a new best move other than the first.
            int index = 0, count = 0;
            char close = 0;
            ASSERT_EQ(std::sscanf(t.rest.c_str() + bracket, "   (%d/%d%c", &index, &count, &close), 3) << line;
            EXPECT_EQ(close, ')') << line;
            EXPECT_EQ(t.rest.find(' '), bracket) << "one move before the bracket: " << line;
            EXPECT_GT(t.depth, 2) << "no progress lines in iteration 2: " << line;
            EXPECT_EQ(t.depth, lastIteration + 1) << line;
            EXPECT_GT(index, 1) << line;
            EXPECT_LE(index, count) << line;
        }
    }
    EXPECT_EQ(lastIteration, 5);
    EXPECT_EQ(f.search->chosenMove, f.search->bestRootMove);
}

TEST(RootSearch, SingleReplyAndMateEndTheSearchEarly) {
    Settings settings = quietSettings();
    settings.postThinking = true;
    {
        // One legal move: answered at once, without a thinking line.
        ThinkingFixture f("k7/8/1K6/8/8/8/8/7R b - - 0 1", settings);
        testing::internal::CaptureStdout();
        const Move m = f.searchRoot(NO_TIME_LIMIT, 20);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(m, parseCoordinates(*f.board, "a8b8"));
        EXPECT_EQ(f.search->chosenMove, m);
        EXPECT_EQ(f.search->nodeCount, 0);
        EXPECT_TRUE(f.search->searchFinished);
    }
    {
        // A mate ends the deepening after its iteration, whatever the depth limit.
        ThinkingFixture f("kbK5/pp6/1P6/8/8/8/8/R7 w - - 0 1", settings);
        testing::internal::CaptureStdout();
        f.searchRoot(NO_TIME_LIMIT, 40);
        const std::vector<std::string> out = lines(testing::internal::GetCapturedStdout());
        ASSERT_FALSE(out.empty());
        EXPECT_LE(std::stoi(out.back()), 5) << out.back();
        EXPECT_EQ(out.back().substr(out.back().find(' ') + 1, 6), "99999 ");
    }
}

}  // namespace
