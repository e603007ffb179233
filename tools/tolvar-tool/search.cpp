#include "search/Search.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "Commands.h"
#include "board/Board.h"
#include "driver/Settings.h"

// Coordinate text of a move as typed on the command line: from and to square, plus the promotion letter.
static std::string coordinateText(Move m) {
    std::string s;
    s += static_cast<char>('a' + moveFromCol(m) - 2);
    s += static_cast<char>('0' + moveFromRow(m) - 1);
    s += static_cast<char>('a' + moveToCol(m) - 2);
    s += static_cast<char>('0' + moveToRow(m) - 1);
    if (isPromotion(m)) s += "  nbrqk"[movePromotion(m) >> 1];
    return s;
}

// Plays moves given as coordinate text (e2e4, e7e8q, e1g1) on the board; shared with the bench command.
// Returns false, with a message, at the first move that is not legal.
bool playCoordinateMoves(Board& board, const char* const* moves, int count) {
    int list[MAX_MOVES];
    for (int i = 0; i < count; i++) {
        const int n = board.generateMoves(list, MAX_MOVES);
        Move found = NO_MOVE;
        for (int k = 0; k < n && found == NO_MOVE; k++) {
            if (coordinateText(list[k]) == moves[i] || moveToCoordinates(list[k]) == moves[i]) found = list[k];
        }
        if (found == NO_MOVE) {
            std::fprintf(stderr, "illegal move: %s\n", moves[i]);
            return false;
        }
        board.makeMove(found);
    }
    return true;
}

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
    int next = 2;
    if (next < argc && std::strcmp(argv[next], "--fen") == 0) {
        if (next + 1 >= argc) {
            std::fprintf(stderr, "search: --fen needs a position\n");
            return 2;
        }
        try {
            board->setFromFen(argv[next + 1]);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "search: bad FEN: %s\n", e.what());
            return 2;
        }
        next += 2;
    }
    if (!playCoordinateMoves(*board, argv + next, argc - next)) return 2;

    Settings settings = Settings::defaults();
    settings.useBook = false;
    Search search(settings);
    const int64_t start = Search::now();
    const Move best = search.searchRoot(NO_TIME_LIMIT, static_cast<int>(depth), *board);
    const int64_t ms = Search::now() - start;
    const long long nodes = static_cast<long long>(search.nodeCount) + search.qNodeCount;
    std::printf("bestmove %s\n", best > 0 ? moveToCoordinates(best).c_str() : "none");
    std::printf("score %d\n", Search::centipawns(search.rootScore));
    std::printf("nodes %lld\n", nodes);
    std::printf("time %lld\n", static_cast<long long>(ms));
    std::printf("nps %lld\n", ms > 0 ? nodes * 1000 / ms : nodes * 1000);
    return 0;
}
