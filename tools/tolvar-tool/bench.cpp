/*
 * Reads the bench arguments into a BenchRequest, runs the benchmark with it through
 * runBenchPositions (handing it standard output to write on), and prints the node total and nodes
 * per second from the totals it returns.
 */
#include "engine/Bench.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Commands.h"
#include "engine/Engine.h"

int runBench(int argc, char** argv) {
    BenchRequest request;
    bool depthGiven = false;
    for (int i = 1; i < argc; i++) {
        char* end = nullptr;
        // When --threads is the last argument it falls through to the depth check, where strtol
        // stops at the dash, so the usage message follows.
        if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            const long n = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || n < 1 || n > MAX_THREADS) {
                std::fprintf(stderr, "bench: --threads takes a number from 1 to %d\n", MAX_THREADS);
                return 2;
            }
            request.threads = static_cast<int>(n);
            request.showTimes = true;
            continue;
        }
        const long d = std::strtol(argv[i], &end, 10);
        // depthGiven rejects a second number, as in "bench 8 9"; a trailing character, as in "8x",
        // leaves end short of the terminator.
        if (depthGiven || *end != '\0' || d < 1 || d > LAST_SEARCH_PLY) {
            std::fprintf(stderr, "usage: tolvar-tool bench [DEPTH] [--threads N]; DEPTH is a number from 1 to %d\n",
                         LAST_SEARCH_PLY);
            return 2;
        }
        request.depth = static_cast<int>(d);
        depthGiven = true;
    }
    const BenchTotals totals = runBenchPositions(request, stdout);
    std::printf("bench nodes %lld nps %lld\n", static_cast<long long>(totals.nodes),
                static_cast<long long>(totals.nodesPerSecond()));
    return 0;
}
