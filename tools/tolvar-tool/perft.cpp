/*
 * Counts the positions reached to a given depth below a set-up position, one count per root move.
 * Each root move is made, perft counts depth - 1 below it, and the move is unmade before the next
 * one, so the board ends where it started.
 */
#include "board/Perft.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "Commands.h"
#include "Position.h"
#include "board/Board.h"
#include "board/MoveText.h"

// perft DEPTH [--fen "FEN"] [MOVE ...]: per root move "<move> <count>" in generation order, then "total <N>".
int runPerft(int argc, char** argv) {
    constexpr int maxDepth = 20;
    if (argc < 2) {
        std::fprintf(stderr, "usage: tolvar-tool perft DEPTH [--fen \"FEN\"] [MOVE ...]\n");
        return 2;
    }
    // Step 1. Depth.
    const std::string depthText = argv[1];
    int depth = 0;
    // At most two digits reach stoi, so stoi cannot throw; "05" reads as 5, and "21" then fails
    // the limit of 20.
    if (depthText.empty() || depthText.size() > 2 || depthText.find_first_not_of("0123456789") != std::string::npos ||
        (depth = std::stoi(depthText)) < 1 || depth > maxDepth) {
        std::fprintf(stderr, "perft: bad depth '%s' (expected 1 to %d)\n", argv[1], maxDepth);
        return 2;
    }
    auto board = std::make_unique<Board>();
    try {
        // Step 2. Position and moves.
        if (!setUpPosition(*board, "perft", argc, argv, 2)) return 2;
        // Step 3. Count below every root move.
        int rootMoves[MAX_MOVES];
        const int count = board->generateMoves(rootMoves, MAX_MOVES);
        uint64_t total = 0;
        for (int k = 0; k < count; ++k) {
            // At depth 1 every root move is itself one leaf, so it is counted without being made.
            uint64_t nodes = 1;
            if (depth > 1) {
                board->makeMove(rootMoves[k]);
                nodes = perft(*board, depth - 1);
                board->unmakeMove();
            }
            total += nodes;
            std::printf("%s %llu\n", moveToCoordinates(rootMoves[k]).c_str(), static_cast<unsigned long long>(nodes));
        }
        std::printf("total %llu\n", static_cast<unsigned long long>(total));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "perft: %s\n", e.what());
        return 2;
    }
    return 0;
}
