#pragma once

#include <cstdint>
#include <cstdio>

// The bench: a fixed set of positions, each searched to a fixed depth with fresh tables on one thread unless asked.
// Its node total is the search's signature, which a change meant only for speed must leave as it is.
constexpr int DEFAULT_BENCH_DEPTH = 6;  // a few seconds in a Release build

struct BenchRequest {
    int depth = DEFAULT_BENCH_DEPTH;
    int threads = 1;
    bool showTimes = false;  // each position's time to the depth, which is what compares between thread counts
};

struct BenchTotals {
    int64_t nodes = 0;
    int64_t elapsedMs = 0;
    int64_t nodesPerSecond() const { return elapsedMs > 0 ? nodes * 1000 / elapsedMs : nodes * 1000; }
};

// Searches every position and prints a line for each to `out`: its number, nodes and best move.
BenchTotals runBenchPositions(const BenchRequest& request, std::FILE* out);
