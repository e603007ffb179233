#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "board/MoveText.h"
#include "engine/Engine.h"
#include "search/SearchConstants.h"

namespace {

Settings quietSettings() {
    Settings s = Settings::defaults();
    s.useBook = false;
    s.postThinking = false;
    s.hashsize = 12;
    return s;
}

bool legalIn(Board& board, Move move) {
    int list[MAX_MOVES];
    const int count = board.generateMoves(list, MAX_MOVES);
    for (int i = 0; i < count; i++)
        if (list[i] == move) return true;
    return false;
}

// An engine whose results are counted and kept, as a front end would print them.
struct Counted {
    Engine engine{quietSettings()};
    std::atomic<int> results{0};
    SearchResult last;
    Counted() {
        engine.setResultCallback([this](const SearchResult& r) {
            last = r;
            results++;
        });
    }
    void position(const char* fen, const std::vector<std::string>& moves = {}) {
        std::string refusal;
        ASSERT_EQ(engine.setPosition(fen ? std::optional<std::string>(fen) : std::nullopt, moves, refusal),
                  Engine::PositionOutcome::Set)
            << refusal;
    }
};

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(Engine, OneLegalResultWithALegalPonderMove) {
    Counted c;
    c.position(nullptr, {"e2e4", "e7e5", "g1f3"});
    Limits limits;
    limits.depth = 6;
    c.engine.go(limits);
    c.engine.wait();
    EXPECT_EQ(c.results, 1);
    Board& b = c.engine.board();
    ASSERT_TRUE(legalIn(b, c.last.best));
    EXPECT_GT(c.last.nodes, 1000);
    ASSERT_NE(c.last.ponder, NO_MOVE) << "a depth-6 line goes on after the best move";
    b.makeMove(c.last.best);
    EXPECT_TRUE(legalIn(b, c.last.ponder));
}

TEST(Engine, EveryStopStillHandsBackALegalMove) {
    // A search out of time at its first look at the clock, and one on a game that is over.
    Counted c;
    c.position("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    Limits none;
    none.ceilingMs = -1;
    c.engine.go(none);
    c.engine.wait();
    EXPECT_TRUE(legalIn(c.engine.board(), c.last.best));
    c.position("7k/6Q1/6K1/8/8/8/8/8 b - - 0 1");  // Black is mated
    c.engine.go(Limits());
    c.engine.wait();
    EXPECT_EQ(c.results, 2);
    EXPECT_EQ(c.last.best, NO_MOVE);
}

TEST(Engine, PonderAndInfiniteResultsWaitForTheirRelease) {
    // Shallow searches end long before they are released. stop() and ponderHit() hand the waiting result over
    // before they return, so that a front end's next line comes after the bestmove.
    struct Case {
        const char* name;
        bool ponder, infinite;
        bool hitReleases;  // a ponderhit ends the wait
    } cases[] = {{"ponder", true, false, true}, {"infinite", false, true, false}, {"both", true, true, false}};
    for (const Case& k : cases) {
        Counted c;
        Limits limits;
        limits.depth = 3;
        limits.ponder = k.ponder;
        limits.infinite = k.infinite;
        c.engine.go(limits);
        sleepMs(200);
        EXPECT_EQ(c.results, 0) << k.name;
        EXPECT_EQ(c.engine.ponderHit(), k.ponder) << k.name;
        EXPECT_EQ(c.results, k.hitReleases ? 1 : 0) << k.name;
        EXPECT_FALSE(c.engine.ponderHit()) << k.name << ": a second ponderhit";
        c.engine.stop();
        EXPECT_EQ(c.results, 1) << k.name;
        c.engine.wait();
        EXPECT_EQ(c.results, 1) << k.name;
        EXPECT_TRUE(legalIn(c.engine.board(), c.last.best)) << k.name;
    }
}

TEST(Engine, PonderHitPutsTheClockOnAnEndlessSearch) {
    // Pondering has no limit (the search would run for ever); after the hit the clocks' budget and cap apply.
    Counted c;
    Limits limits;
    limits.ponder = true;
    limits.clocked = true;
    limits.clock.myTime = limits.clock.opponentTime = 3000;  // a budget of some 50 ms
    limits.ceilingMs = 300;
    c.engine.go(limits);
    sleepMs(300);
    EXPECT_EQ(c.results, 0);
    const auto hit = std::chrono::steady_clock::now();
    ASSERT_TRUE(c.engine.ponderHit());
    c.engine.wait();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - hit);
    EXPECT_EQ(c.results, 1);
    EXPECT_LT(took.count(), 3000) << "the cap of 300 ms from the hit was not kept";
}

TEST(Engine, ChangesWaitForTheRunningSearch) {
    // A new position, a table change or an option ends the search first; its result is still handed over.
    Counted c;
    Limits limits;
    limits.infinite = true;
    c.engine.go(limits);
    sleepMs(50);
    std::string refusal;
    EXPECT_EQ(c.engine.setPosition(std::string("8/8/8/8/8/8/8/8 w - - 0 1"), {}, refusal),
              Engine::PositionOutcome::BadFen);
    EXPECT_EQ(c.results, 1);
    EXPECT_FALSE(c.engine.searching());
    EXPECT_EQ(c.engine.board().toFen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_EQ(c.engine.setPosition(std::nullopt, {"e2e4", "e2e4"}, refusal), Engine::PositionOutcome::IllegalMove);
    EXPECT_EQ(refusal, "illegal move 'e2e4' (move 2)");
    c.engine.go(limits);
    EXPECT_TRUE(c.engine.resizeHash(1));
    EXPECT_EQ(c.results, 2);
}

}  // namespace

namespace {

TEST(Engine, SeveralThreadsSearchAsOne) {
    // Every mode with helpers: one result per search, legal moves, and a node limit that holds for all threads
    // together (each counts in at its stop tests, every STOP_CHECK_INTERVAL full-width nodes).
    for (int threads : {2, 4}) {
        Counted c;
        c.engine.setThreads(threads);
        ASSERT_EQ(c.engine.threads(), threads);
        c.position(nullptr, {"d2d4", "g8f6", "c2c4", "e7e6"});
        Limits depth;
        depth.depth = 7;
        c.engine.go(depth);
        c.engine.wait();
        EXPECT_EQ(c.results, 1) << threads;
        Board& b = c.engine.board();
        EXPECT_TRUE(legalIn(b, c.last.best)) << threads;
        // The threads vote on the move: its line and the reply to ponder on come with it, from the same worker.
        ASSERT_GT(c.last.pv.length, 0) << threads;
        EXPECT_TRUE(sameMove(c.last.pv.moves[0], c.last.best)) << threads;
        if (c.last.ponder != NO_MOVE) {
            b.makeMove(c.last.best);
            EXPECT_TRUE(legalIn(b, c.last.ponder)) << threads;
            b.unmakeMove();
        }

        Limits nodes;
        nodes.nodes = 50000;
        c.engine.go(nodes);
        c.engine.wait();
        EXPECT_EQ(c.results, 2) << threads;
        EXPECT_GE(c.last.nodes, 50000) << threads;
        EXPECT_LT(c.last.nodes, 50000 + threads * 8 * STOP_CHECK_INTERVAL) << threads;

        Limits infinite;
        infinite.infinite = true;
        c.engine.go(infinite);
        sleepMs(100);
        EXPECT_EQ(c.results, 2) << threads;
        EXPECT_GT(c.engine.status().nodes, 0) << threads;
        c.engine.stop();
        c.engine.wait();
        EXPECT_EQ(c.results, 3) << threads;

        Limits ponder;
        ponder.ponder = true;
        ponder.clocked = true;
        ponder.clock.myTime = ponder.clock.opponentTime = 3000;
        ponder.ceilingMs = 300;
        c.engine.go(ponder);
        sleepMs(100);
        ASSERT_TRUE(c.engine.ponderHit());
        c.engine.wait();
        EXPECT_EQ(c.results, 4) << threads;
        EXPECT_TRUE(legalIn(b, c.last.best)) << threads;
    }
}

TEST(Engine, StatusNeverShowsFewerNodesThanALinePrinted) {
    // A GUI shows the lines and the status ('.', stat01) in one window: its node count must not fall back. The
    // status is read from the reporter's own thread, right after each line, where the lag is largest.
    struct Check : SearchReporter {
        Engine* engine = nullptr;
        int lines = 0;
        int behind = 0;
        void see(const SearchProgress& p) {
            lines++;
            if (engine->status().nodes < p.nodes) behind++;
        }
        void iterationEnded(const SearchProgress& p, const Move*, int) override { see(p); }
        void newBestMove(const SearchProgress& p, Move, int, int) override { see(p); }
        void timeLimitChanged(int) override {}
    };
    for (int threads : {1, 2}) {
        Counted c;
        Check check;
        check.engine = &c.engine;
        c.engine.setThreads(threads);
        c.engine.setReporter(&check);
        c.position(nullptr, {"e2e4", "e7e5", "g1f3"});
        Limits limits;
        limits.depth = 7;
        c.engine.go(limits);
        c.engine.wait();
        EXPECT_GE(check.lines, 6) << threads;  // a line for each iteration from depth 2 at least
        EXPECT_EQ(check.behind, 0) << threads;
    }
}

TEST(Engine, ThreadsVoteForAMate) {
    // A mate's score has no size: the vote must still prefer it to any other score, whichever worker found it.
    for (int threads : {2, 4}) {
        Counted c;
        c.engine.setThreads(threads);
        c.position("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
        Limits limits;
        limits.depth = 6;
        c.engine.go(limits);
        c.engine.wait();
        EXPECT_EQ(moveToCoordinates(c.last.best), "d1d8") << threads;
        EXPECT_EQ(c.last.score, MATE_SCORE) << threads;
    }
}

TEST(Engine, ThreadsDoNotChangeOneThreadsSearch) {
    // Back to one thread after several, a search counts exactly the nodes of a fresh one-thread engine.
    Counted fresh;
    Counted changed;
    changed.engine.setThreads(3);
    changed.engine.setThreads(1);
    for (Counted* c : {&fresh, &changed}) {
        c->position(nullptr, {"e2e4", "c7c5"});
        Limits limits;
        limits.depth = 6;
        c->engine.go(limits);
        c->engine.wait();
    }
    EXPECT_EQ(fresh.last.nodes, changed.last.nodes);
    EXPECT_EQ(fresh.last.best, changed.last.best);
}

}  // namespace
