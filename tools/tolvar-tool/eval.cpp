// tolvar-tool eval [--fen "FEN"] [MOVE ...]   prints the evaluation's intermediate values and the score
// tolvar-tool eval --bench                    evaluations per second over fixed middle-game positions
#include <algorithm>
#include <cctype>
#include <cfloat>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "Position.h"
#include "board/Board.h"
#include "eval/Evaluator.h"

namespace {

// The positions that --bench cycles through or repeats; all of them are set up once, before any
// timing starts.
const char* const benchPositions[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8",
    "r2q1rk1/1b1nbppp/p2ppn2/1p6/3NPP2/1BN1B3/PPP1Q1PP/2KR3R w - - 0 12",
    "2rq1rk1/pb1nbppp/1p2pn2/2ppN3/3P1P2/1P1BPQ2/PBPN2PP/R4RK1 b - - 0 12",
    "r1b2rk1/2q1bppp/p1nppn2/1p6/3NP3/1BN1B3/PPP1QPPP/2KR3R b - - 1 11",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r1bqk2r/pp1nbppp/2p1pn2/3p4/2PP4/2N1PN2/PPQ2PPP/R1B1KB1R w KQkq - 2 7",
    "3r1rk1/pp3ppp/2n1b3/q1pp4/8/P1PBPN2/4QPPP/1R3RK1 b - - 3 16",
};

void printValue(const char* name, float v) { std::printf("%s %.4f\n", name, static_cast<double>(v)); }

int runBenchMode() {
    constexpr int positionCount = sizeof(benchPositions) / sizeof(benchPositions[0]);
    std::vector<std::unique_ptr<Board>> boards;
    for (const char* fen : benchPositions) {
        boards.push_back(std::make_unique<Board>());
        boards.back()->setFromFen(fen);
    }
    Evaluator evaluator;
    evaluator.usePawnTable = false;  // the cycle below would otherwise find every structure in the table
    constexpr int rounds = 200000;
    // volatile makes each addition a real store, so the evaluate calls cannot be dropped as
    // unused.
    volatile float sink = 0.0f;
    // Two patterns: cycling through the positions (a pawn-cache miss on every call) and repeating
    // one position (a hit on every call but the first, as in most search nodes).
    for (int pattern = 0; pattern < 2; ++pattern) {
        // Each pattern is timed three times, and the middle rate after sorting, rates[1], is
        // reported along with all three.
        double rates[3];
        for (double& rate : rates) {
            const auto start = std::chrono::steady_clock::now();
            for (int r = 0; r < rounds; ++r) {
                for (int i = 0; i < positionCount; ++i) {
                    // Pattern 0 walks positions 0 to 7 in every round; pattern 1 evaluates
                    // position r % 8 eight times, so round 11 evaluates position 3 eight times in
                    // a row.
                    const int index = pattern == 0 ? i : r % positionCount;
                    evaluator.attach(*boards[index], nullptr);
                    sink = sink + evaluator.evaluate(-FLT_MAX, FLT_MAX);
                }
            }
            const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
            // Each timing makes 200000 × 8 = 1,600,000 evaluations, so 0.8 seconds gives a rate of
            // 2,000,000 per second.
            rate = static_cast<double>(rounds) * positionCount / seconds.count();
        }
        std::sort(rates, rates + 3);
        std::printf("%s: %.0f evaluations/s (median of 3: %.0f %.0f %.0f)\n",
                    pattern == 0 ? "pawn cache miss" : "pawn cache hit", rates[1], rates[0], rates[1], rates[2]);
    }
    return 0;
}

}  // namespace

// --bench must be the only argument; anything else is read as a position and moves starting from
// index 1.
int runEval(int argc, char** argv) {
    // Exceptions from setting up or evaluating are printed and end with status 2.
    try {
        if (argc == 2 && std::strcmp(argv[1], "--bench") == 0) return runBenchMode();
        auto board = std::make_unique<Board>();
        if (!setUpPosition(*board, "eval", argc, argv, 1)) return 2;

        Evaluator evaluator;
        evaluator.attach(*board, nullptr);
        // evaluate fills evaluator.trace, which the lines below print, so it must run before them.
        const float result = evaluator.evaluate(-FLT_MAX, FLT_MAX);
        const EvalTrace& t = evaluator.trace;
        printValue("material difference", t.materialDiff);
        printValue("phase", t.phase);
        std::printf("endgame %s\n", t.endgame ? "yes" : "no");
        printValue("pawn structure", t.pawnScore);
        printValue("passer extras", t.extra);
        printValue("first stage", t.firstStage);
        printValue("lazy score", t.lazyScore);
        if (t.fullEvaluation) {
            printValue("full positional", t.fullScore);
            printValue("threat", t.threat);
        }
        std::printf("enemyPieceAttacked %d\n", evaluator.enemyPieceAttacked);
        std::printf("eval %.3f\n", static_cast<double>(result));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "eval: %s\n", e.what());
        return 2;
    }
}
