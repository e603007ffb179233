#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SearchTestSupport.h"

namespace {
// Runs a command and returns its standard output.
std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
    return out;
}

// "name <number>" with nothing else.
bool numberLine(const std::string& line, const char* name, long long& value) {
    int used = 0;
    const std::string format = std::string(name) + " %lld%n";
    return std::sscanf(line.c_str(), format.c_str(), &value, &used) == 1 && static_cast<size_t>(used) == line.size();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// Published mates in two and three: the mate must be found at a depth that covers it, with the mating first move
// (where several first moves mate, any of them) and the mate score.
TEST(RootSearch, FindsPublishedMates) {
    struct Case {
        const char* source;
        const char* fen;
        int depth;
        std::vector<std::string> mating;
    } cases[] = {
        {"Morphy, problem (mate in 2)", "kbK5/pp6/1P6/8/8/8/8/R7 w - - 0 1", 4, {"a1a6"}},
        {"Legal - Saint Brie, Paris 1750 (mate in 2)",
         "rn1qkbnr/ppp2p1p/3p2p1/4N3/2B1P3/2N5/PPPP1PPP/R1BbK2R w KQkq - 0 6",
         4,
         {"c4f7"}},
        {"Morphy - Duke of Brunswick and Count Isouard, Paris 1858 (mate in 2)",
         "4kb1r/p2n1ppp/4q3/4p1B1/4P3/1Q6/PPP2PPP/2KR4 w k - 0 16",
         4,
         {"b3b8"}},
        {"Ed. Lasker - Thomas, London 1912 (mate in 2; Be2+ mates in 3)",
         "rn3r2/pbppq1p1/1p2pN2/8/3P2NP/3B1kP1/PPP2P2/R3K2R w KQ - 1 16",
         4,
         {"e1f1", "d3e2"}},
        {"Greco, 1620 (mate in 2)", "rn3bnr/pbp1qQ2/7k/6pp/3PP2P/8/PPP2PP1/RNB1K2R w KQ - 2 13", 4, {"h4g5"}},
        {"Anderssen - Kieseritzky, London 1851 (mate in 2)",
         "r1bk2nr/p2p1pNp/n2B4/1p1NP2P/6P1/3P1Q2/P1P1K3/q5b1 w - - 1 22",
         4,
         {"f3f6"}},
        {"Teed - Delmar, New York 1896 (mate in 2)",
         "rnbqkbn1/ppppp3/7r/6pp/3P1p2/3BP1B1/PPP2PPP/RN1QK1NR w KQq - 2 7",
         4,
         {"d1h5"}},
        {"Reti - Tartakower, Vienna 1910 (mate in 3)",
         "rnb1kb1r/pp3ppp/2p5/4q3/4n3/3Q4/PPPB1PPP/2KR1BNR w kq - 0 9",
         6,
         {"d3d8"}},
        {"Anderssen - Dufresne, Berlin 1852 (mate in 3)",
         "1r4r1/pbpknp1p/1b3P2/8/8/B1PB1q2/P4PPP/3R2K1 w - - 0 22",
         6,
         {"d3f5"}},
        {"Philidor's legacy, Lucena 1497 (mate in 3)", "4r1k1/5Npp/8/3Q4/8/8/5PPP/6K1 w - - 0 1", 6, {"f7h6"}},
    };
    for (const Case& c : cases) {
        SearchFixture f(c.fen);
        Board& b = *f.board;
        const Move chosen = f.searchRoot(NO_TIME_LIMIT, c.depth);
        bool mates = false;
        for (const std::string& m : c.mating) mates = mates || chosen == parseCoordinates(b, m);
        EXPECT_TRUE(mates) << c.source << ": chose " << moveToCoordinates(chosen);
        EXPECT_EQ(f.search->rootScore, MATE_SCORE) << c.source;
        EXPECT_TRUE(f.search->searchFinished) << c.source;
    }
}

TEST(RootSearch, ThinkStopsWhenAnotherThreadAsks) {
    // As the driver does it: the search on its own thread, the stop flag raised from this one, then the join.
    // Only the two atomic flags are touched while the search runs.
    SearchFixture f("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    Worker& s = *f.search;
    // Untimed and 40 plies deep: only the stop can end it in reasonable time.
    std::thread searcher([&] { f.searchRoot(NO_TIME_LIMIT, 40); });
    // Keep asking until it has finished, however late the thread gets going.
    while (!s.searchFinished) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        f.shared->stop = true;
    }
    searcher.join();
    EXPECT_TRUE(f.shared->stop);
    EXPECT_NE(s.chosenMove, NO_MOVE);
    EXPECT_TRUE(f.board->isPlausibleMove(s.chosenMove));
    EXPECT_EQ(f.board->toFen(), "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
}

TEST(RootSearch, SearchNearTheEndOfTheGameHistory) {
    // Knights shuffled until the board's 600-ply history is almost full: the search must score the lines that
    // run out of history instead of failing, and still choose a legal move.
    SearchFixture f("1n2k3/pppppppp/8/8/8/8/PPPPPPPP/4K1N1 w - - 0 150");
    Board& b = *f.board;
    while (b.ply < 588) {
        for (const char* m : {"g1f3", "b8c6", "f3g1", "c6b8"}) b.makeMove(parseCoordinates(b, m));
    }
    const int ply = b.ply;
    ASSERT_GT(ply + 9, MAX_PLY - 2) << "a depth-9 search must run out of history";
    Move chosen = NO_MOVE;
    EXPECT_NO_THROW(chosen = f.searchRoot(NO_TIME_LIMIT, 9));
    EXPECT_TRUE(b.isPlausibleMove(chosen));
    EXPECT_EQ(b.ply, ply);
}

TEST(RootSearch, CentipawnsOfAScore) {
    struct Case {
        float score;
        int centipawns;
    } cases[] = {{0.0f, 0},       {0.1234f, 12},     {-0.1234f, -12},     {-0.999f, -99},       {99.5f, 9950},
                 {100.0f, 99999}, {-100.0f, -99999}, {MATE_SCORE, 99999}, {-MATE_SCORE, -99999}};
    for (const Case& c : cases) EXPECT_EQ(centipawns(c.score), c.centipawns) << c.score;
}

TEST(RootSearch, TimeBudget) {
    struct Case {
        const char* name;
        const char* fen;
        int myTime, opponentTime, movesPerSession, baseTime, increment;
        float lastRootScore;
        int budget;
        float contemptFactor;
    } cases[] = {
        {"40 moves in 5 minutes, first move", "", 300000, 300000, 40, 300000, 0, 0.0f, 7318, 1.0f},
        // Sudden death: a fiftieth of the clock above its reserve (59000 / 50), a quarter of it when lost.
        {"sudden death at ply 25", "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 13", 60000, 60000, 0,
         60000, 0, 0.0f, 1180, 1.0f},
        {"lost, opponent short of time", "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 13", 60000,
         9000, 0, 60000, 0, -6.0f, 295, 4.0f},
        // Bullet: the reserve is never budgeted, and an increment this small is not added.
        {"5 s sudden death, first move", "", 5000, 5000, 0, 5000, 0, 0.0f, 66, 4.0f},
        {"5 s sudden death, a second left", "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 13", 1000,
         3000, 0, 5000, 0, 0.0f, 0, 4.0f},
        {"sudden death, clock run over", "", -50, 5000, 0, 5000, 0, 0.0f, 0, 4.0f},
        {"2 s + 0.02 s, first move", "", 2000, 2000, 0, 2000, 20, 0.0f, 16, 1.0f},
        {"2 s + 0.02 s, clock low", "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 13", 1200, 900, 0,
         2000, 20, 0.0f, 4, 1.0f},
    };
    for (const Case& c : cases) {
        SearchFixture f(c.fen);
        const ClockState clock{c.myTime, c.opponentTime, c.movesPerSession, c.baseTime, c.increment};
        EXPECT_EQ(TimeManager::budget(clock, f.board->ply, f.board->sideToMove, c.lastRootScore), c.budget) << c.name;
        f.shared->updateContempt(clock, *f.board);
        EXPECT_EQ(f.shared->contempt, f.settings.contempt * c.contemptFactor) << c.name;
    }
}

// A whole game on a bullet clock, move by move: each engine move takes its budget plus a fixed time outside the search
// (about 5 ms on a quiet machine, 10 to 20 ms on a busy one), and gets the increment. Games this long are rare; they
// must still end with time on the clock, which takes the clock's reserve.
TEST(RootSearch, BulletClocksLastALongGame) {
    const struct {
        int clock, increment, outsideSearch, moves;
    } cases[] = {{5000, 0, 5, 200}, {5000, 0, 10, 150}, {2000, 20, 25, 200}};
    for (const auto& c : cases) {
        int left = c.clock;
        for (int move = 0; move < c.moves; ++move) {
            const int ply = 1 + 2 * move;
            const ClockState clock{left, left, 0, c.clock, c.increment};
            left -= TimeManager::budget(clock, ply, WHITE, 0.0f) + c.outsideSearch;
            ASSERT_GT(left, 0) << c.clock << " ms + " << c.increment << " ms, " << c.outsideSearch
                               << " ms outside the search: out of time at move " << move + 1;
            left += c.increment;
        }
    }
}

TEST(RootSearch, TimeBudgetOfExtremeClocks) {
    // Clocks an interface may send, on which the 32-bit arithmetic overflowed (undefined behaviour): the budget is
    // the exact one, within the int range. At ply 1, White to move.
    struct Case {
        const char* name;
        ClockState clock;  // myTime, opponentTime, movesPerSession, baseTime, increment, movesToGo
        int budget;
    } cases[] = {
        {"go wtime 2147483647 movestogo 1", {INT32_MAX, 1, 0, 0, 0, 1}, 1073741824},
        {"level 1 35791 0, time 100", {1000, 0, 1, 2147460000, 0, 0}, 500},
        {"time 214748364, otim -214748364", {2147483640, -2147483640, 0, 0, 0, 0}, 35791377},
        {"level 2147483647 5 0", {300000, 300000, INT32_MAX, 300000, 0, 0}, 0},
        {"level 0 5 2147483", {300000, 300000, 0, 300000, 2147483000, 0}, 4983},
        {"go wtime 2147483647 winc 2000000000 movestogo 1", {INT32_MAX, 1, 0, 0, 2000000000, 1}, INT32_MAX},
    };
    for (const Case& c : cases) EXPECT_EQ(TimeManager::budget(c.clock, 1, WHITE, 0.0f), c.budget) << c.name;
}

TEST(RootSearch, MovesToGoIsTheSessionRuleAtTheSessionsFirstMove) {
    // An interface that counts the moves itself gets the budget a session of that many moves, starting now
    // with the clock as it is, gets from the session rule, at any ply.
    struct Case {
        int myTime, opponentTime, movesToGo, increment;
    } cases[] = {{300000, 300000, 40, 0}, {60000, 90000, 1, 0}, {5000, 4000, 7, 0}, {120000, 100000, 20, 2000}};
    for (const Case& c : cases) {
        ClockState uci{c.myTime, c.opponentTime, 0, 0, c.increment};
        uci.movesToGo = c.movesToGo;
        const ClockState session{c.myTime, c.opponentTime, c.movesToGo, c.myTime, c.increment};
        for (int ply : {1, 30, 81}) {
            EXPECT_EQ(TimeManager::budget(uci, ply, ply % 2 == 1 ? WHITE : BLACK, 0.0f),
                      TimeManager::budget(session, 1, WHITE, 0.0f))
                << c.movesToGo << " moves, ply " << ply;
        }
    }
}

TEST(RootSearch, TimeCeilingBoundsEveryExtension) {
    TimeManager t;
    t.start(1000, 1400);
    t.extend();
    EXPECT_EQ(t.optimum(), 1250);
    t.extend();
    EXPECT_EQ(t.optimum(), 1400);
    t.setLimit(NO_TIME_LIMIT, 300);  // a front end's change while the search runs, bounded the same way
    EXPECT_EQ(t.optimum(), 300);
}

TEST(RootSearch, NodeLimitStopsTheSearch) {
    SearchFixture f("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    Worker& s = *f.search;
    f.shared->nodeLimit = 5000;
    const Move m = f.searchRoot(NO_TIME_LIMIT, LAST_SEARCH_PLY);
    EXPECT_NE(m, NO_MOVE);
    EXPECT_TRUE(f.shared->stop);
    // The limit is read with the clock, every STOP_CHECK_INTERVAL full-width nodes.
    EXPECT_GE(s.nodeCount + s.qNodeCount, 5000);
    EXPECT_LT(s.nodeCount + s.qNodeCount, 5000 + 8 * STOP_CHECK_INTERVAL);
}

TEST(SearchTool, PrintsTheResultLines) {
    const std::string out =
        run(std::string(TOLVAR_TOOL_BINARY) + " search 4 --fen \"kbK5/pp6/1P6/8/8/8/8/R7 w - - 0 1\"");
    const std::vector<std::string> all = lines(out);
    ASSERT_GE(all.size(), 5u) << out;
    const std::vector<std::string> tail(all.end() - 5, all.end());
    EXPECT_EQ(tail[0], "bestmove a1a6");
    EXPECT_EQ(tail[1], "score 99999");
    long long value = 0;
    EXPECT_TRUE(numberLine(tail[2], "nodes", value) && value > 0) << tail[2];
    EXPECT_TRUE(numberLine(tail[3], "time", value)) << tail[3];
    EXPECT_TRUE(numberLine(tail[4], "nps", value)) << tail[4];
    // Moves after the position, and a refused one.
    EXPECT_NE(run(std::string(TOLVAR_TOOL_BINARY) + " search 2 e2e4 e7e5 g1f3").find("bestmove "), std::string::npos);
    EXPECT_EQ(run(std::string(TOLVAR_TOOL_BINARY) + " search 2 e2e5 2>&1").find("bestmove"), std::string::npos);
}

// The bench total is the search's signature: every build type and every run must give the committed value.
// A change to the search or the evaluation that changes it must update the file in the same commit.
TEST(Bench, SignatureIsTheCommittedOne) {
    std::ifstream file(std::string(TOLVAR_SOURCE_DIR) + "/tests/search/bench_signature.txt");
    int depth = 0;
    long long expected = 0;
    std::string word;
    ASSERT_TRUE(file >> word >> depth >> word >> expected) << "tests/search/bench_signature.txt: depth D nodes N";
    const std::string out = run(std::string(TOLVAR_TOOL_BINARY) + " bench " + std::to_string(depth));
    const std::vector<std::string> all = lines(out);
    ASSERT_FALSE(all.empty());
    long long total = 0, nps = 0;
    int used = 0;
    const std::string last = all.back();
    ASSERT_EQ(std::sscanf(last.c_str(), "bench nodes %lld nps %lld%n", &total, &nps, &used), 2) << last;
    EXPECT_EQ(static_cast<size_t>(used), last.size()) << last;
    EXPECT_EQ(total, expected) << "the search changed: if that was meant, put the new total into "
                                  "tests/search/bench_signature.txt";
    EXPECT_EQ(all.size(), 31u) << "one line per position and the total";
}
}  // namespace
