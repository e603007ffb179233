#pragma once

#include <string>
#include <vector>

#include "board/Board.h"
#include "common/Settings.h"
#include "engine/Engine.h"

// What the commands that search many positions (annotate, epd) share: how long each search runs, read
// from the command line, and the reading of a mate score, which carries no distance.

struct AnalysisOptions {
    int moveTimeMs = 0;  // per position, when depth is 0
    int depth = 0;       // a fixed depth instead of a time
    int threads = 1;
};

// Reads --movetime MS, --depth D (only one of them) and --threads N from argv[1..]; every other
// argument is positional. On a bad option it writes "<command>: ..." on the error output and returns false.
bool readAnalysisOptions(const char* command, int argc, char** argv, AnalysisOptions& options,
                         std::vector<std::string>& positional);

// Settings for analysis: no book and no thinking lines, and no contempt, so a draw scores 0.00 for both
// sides; the threads the options ask for.
Settings analysisSettings(const AnalysisOptions& options);
Limits analysisLimits(const AnalysisOptions& options);

// Plies from `board`'s position to the checkmate along `pv`, 0 when the line shows none. The search's
// variation may be cut short by the table before the mating move, so wherever the winner (the side to
// move when `sideToMoveWins`) is to move along it, a move that mates at once ends the count. The board
// is left as it was.
int matePlies(Board& board, const Move* pv, int length, bool sideToMoveWins);

// Moves to the mate for the side that gives it, from the plies to it: P plies are (P + 1) / 2 moves
// when the side to move mates, P / 2 when it is mated.
inline int mateMoves(int plies, bool sideToMoveWins) { return sideToMoveWins ? (plies + 1) / 2 : plies / 2; }
