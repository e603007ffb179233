#include "board/Perft.h"

#include <vector>

namespace {
// One list per ply of the walk, so nothing is allocated per node.
uint64_t perftFrom(Board& board, int depth, int* list) {
    const int count = board.generateMoves(list, MAX_MOVES);
    if (depth == 1) return static_cast<uint64_t>(count);
    uint64_t total = 0;
    for (int i = 0; i < count; ++i) {
        board.makeMove(list[i]);
        total += perftFrom(board, depth - 1, list + MAX_MOVES);
        board.unmakeMove();
    }
    return total;
}
}  // namespace

uint64_t perft(Board& board, int depth) {
    if (depth < 1) return 1;
    // Deeper than the histories allow, makeMove refuses anyway.
    if (depth > MAX_PLY) depth = MAX_PLY;
    std::vector<int> lists(static_cast<size_t>(depth) * MAX_MOVES);
    return perftFrom(board, depth, lists.data());
}
