/*
 * Sets up a board from a command's arguments: an optional --fen with its position, then moves in
 * coordinate notation played in order. Each failure prints a message prefixed with the command
 * name on the error output and returns false; moves played before a bad one stay on the board.
 */
#include "Position.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

bool playCoordinateMoves(Board& board, const char* command, const char* const* moves, int count) {
    for (int i = 0; i < count; i++) {
        const Move m = parseCoordinates(board, moves[i]);
        if (m == NO_MOVE) {
            std::fprintf(stderr, "%s: illegal move '%s'\n", command, moves[i]);
            return false;
        }
        board.makeMove(m);
    }
    return true;
}

bool setUpPosition(Board& board, const char* command, int argc, char** argv, int first) {
    int next = first;
    if (next < argc && std::strcmp(argv[next], "--fen") == 0) {
        if (next + 1 >= argc) {
            std::fprintf(stderr, "%s: --fen needs a position\n", command);
            return false;
        }
        try {
            board.setFromFen(argv[next + 1]);
        } catch (const std::invalid_argument& e) {
            std::fprintf(stderr, "%s: %s\n", command, e.what());
            return false;
        }
        next += 2;
    }
    // With no words left the count is 0 and the position stands as set.
    return playCoordinateMoves(board, command, argv + next, argc - next);
}
