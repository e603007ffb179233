/*
 * Runs a fixed-depth search from the command line and prints the best move, score, node count,
 * elapsed time and nodes per second. The engine runs with its opening book off. The result
 * callback copies the final result into a local, which the prints read once the wait returns.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "Commands.h"
#include "Position.h"
#include "board/Board.h"
#include "common/Clock.h"
#include "common/Settings.h"
#include "driver/ThinkingOutput.h"
#include "engine/Engine.h"

int runSearch(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tolvar-tool search DEPTH [--fen \"FEN\"] [MOVE ...]\n");
        return 2;
    }
    char* end = nullptr;
    const long depth = std::strtol(argv[1], &end, 10);
    // Checking that end reached the terminator rejects trailing text such as "5x". An empty
    // argument parses as 0 and fails the lower bound.
    if (*end != '\0' || depth < 1 || depth > LAST_SEARCH_PLY) {
        std::fprintf(stderr, "search: DEPTH must be a number from 1 to %d\n", LAST_SEARCH_PLY);
        return 2;
    }
    Settings settings = Settings::defaults();
    settings.useBook = false;
    Engine engine(settings);
    // Position options and moves are read starting at argv[2], after the depth.
    if (!setUpPosition(engine.board(), "search", argc, argv, 2)) return 2;
    ThinkingOutput thinking(std::cout);
    thinking.post = settings.postThinking;
    thinking.valuesAbsolute = settings.valuesAbsolute;
    engine.setReporter(&thinking);
    SearchResult result;
    engine.setResultCallback([&result](const SearchResult& r) { result = r; });
    Limits limits;
    limits.depth = static_cast<int>(depth);
    const int64_t start = nowMs();
    engine.go(limits);
    // Blocks until the search ends, so result is filled before it is printed.
    engine.wait();
    const int64_t ms = nowMs() - start;
    const long long nodes = static_cast<long long>(result.nodes);
    std::printf("bestmove %s\n", result.best != NO_MOVE ? moveToCoordinates(result.best).c_str() : "none");
    std::printf("score %d\n", centipawns(result.score));
    std::printf("nodes %lld\n", nodes);
    std::printf("time %lld\n", static_cast<long long>(ms));
    // A zero-millisecond run is treated as one millisecond, so 500 nodes prints 500000.
    std::printf("nps %lld\n", ms > 0 ? nodes * 1000 / ms : nodes * 1000);
    return 0;
}
