#include "search/Search.h"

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

int runSearch(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tolvar-tool search DEPTH [--fen \"FEN\"] [MOVE ...]\n");
        return 2;
    }
    char* end = nullptr;
    const long depth = std::strtol(argv[1], &end, 10);
    if (*end != '\0' || depth < 1 || depth > LAST_SEARCH_PLY) {
        std::fprintf(stderr, "search: DEPTH must be a number from 1 to %d\n", LAST_SEARCH_PLY);
        return 2;
    }
    auto board = std::make_unique<Board>();
    if (!setUpPosition(*board, "search", argc, argv, 2)) return 2;

    Settings settings = Settings::defaults();
    settings.useBook = false;
    Search search(settings);
    ThinkingOutput thinking(std::cout, settings);
    thinking.post = settings.postThinking;
    search.reporter = &thinking;
    const int64_t start = nowMs();
    const Move best = search.searchRoot(NO_TIME_LIMIT, static_cast<int>(depth), *board);
    const int64_t ms = nowMs() - start;
    const long long nodes = static_cast<long long>(search.nodeCount) + search.qNodeCount;
    std::printf("bestmove %s\n", best != NO_MOVE ? moveToCoordinates(best).c_str() : "none");
    std::printf("score %d\n", Search::centipawns(search.rootScore));
    std::printf("nodes %lld\n", nodes);
    std::printf("time %lld\n", static_cast<long long>(ms));
    std::printf("nps %lld\n", ms > 0 ? nodes * 1000 / ms : nodes * 1000);
    return 0;
}
