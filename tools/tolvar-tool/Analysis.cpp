/*
 * Shared pieces of the commands that search many positions: readAnalysisOptions reads the time,
 * depth and thread options into AnalysisOptions, and analysisSettings and analysisLimits then turn
 * those options into engine settings and search limits. A depth given on the command line clears
 * the move time, so the limits carry either a fixed depth or a time per move. matePlies replays a
 * principal variation on the board, looking for a mate in one wherever the winning side is to
 * move, and undoes every move before it returns.
 */
#include "Analysis.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "search/SearchConstants.h"

namespace {
// A number argument from `low` to `high`, or false.
bool readNumber(const char* text, long low, long high, int& value) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    // strtol must use the whole text: "" and "10x" fail, as does any value outside low..high, and
    // value is left untouched on failure.
    if (end == text || *end != '\0' || n < low || n > high) return false;
    value = static_cast<int>(n);
    return true;
}

// Longest fixed time per position: a day.
constexpr long MAX_MOVE_TIME_MS = 86400000;
}  // namespace

bool readAnalysisOptions(const char* command, int argc, char** argv, AnalysisOptions& options,
                         std::vector<std::string>& positional) {
    bool timeGiven = false, depthGiven = false;
    // Only the three exact names take a value; any other word starting with "--" is an error, and
    // everything else, "-x" included, is positional.
    for (int i = 1; i < argc; i++) {
        const bool isTime = std::strcmp(argv[i], "--movetime") == 0;
        const bool isDepth = std::strcmp(argv[i], "--depth") == 0;
        const bool isThreads = std::strcmp(argv[i], "--threads") == 0;
        if (!isTime && !isDepth && !isThreads) {
            if (argv[i][0] == '-' && argv[i][1] == '-') {
                std::fprintf(stderr, "%s: unknown option %s\n", command, argv[i]);
                return false;
            }
            positional.emplace_back(argv[i]);
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s: %s needs a value\n", command, argv[i]);
            return false;
        }
        // The next word is taken as the value even when it starts with "--", so "--depth
        // --threads" fails when the number is read.
        const char* value = argv[++i];
        if (isTime) {
            if (!readNumber(value, 1, MAX_MOVE_TIME_MS, options.moveTimeMs)) {
                std::fprintf(stderr, "%s: --movetime takes milliseconds from 1 to %ld, not '%s'\n", command,
                             MAX_MOVE_TIME_MS, value);
                return false;
            }
            timeGiven = true;
        } else if (isDepth) {
            if (!readNumber(value, 1, LAST_SEARCH_PLY, options.depth)) {
                std::fprintf(stderr, "%s: --depth takes a number from 1 to %d, not '%s'\n", command, LAST_SEARCH_PLY,
                             value);
                return false;
            }
            depthGiven = true;
        } else if (!readNumber(value, 1, MAX_THREADS, options.threads)) {
            std::fprintf(stderr, "%s: --threads takes a number from 1 to %d, not '%s'\n", command, MAX_THREADS, value);
            return false;
        }
    }
    if (timeGiven && depthGiven) {
        std::fprintf(stderr, "%s: give either --movetime or --depth, not both\n", command);
        return false;
    }
    // Clearing the time means a caller's preset default cannot outlive an explicit --depth, and
    // analysisLimits chooses depth whenever it is above 0.
    if (depthGiven) options.moveTimeMs = 0;
    return true;
}

Settings analysisSettings(const AnalysisOptions& options) {
    Settings settings = Settings::defaults();
    settings.useBook = false;
    settings.postThinking = false;
    settings.contempt = 0.0f;
    settings.threads = options.threads;
    return settings;
}

Limits analysisLimits(const AnalysisOptions& options) {
    Limits limits;
    limits.useBook = false;
    if (options.depth > 0) {
        limits.depth = options.depth;
    } else {
        limits.moveTimeMs = options.moveTimeMs;
    }
    return limits;
}

int matePlies(Board& board, const Move* pv, int length, bool sideToMoveWins) {
    int list[MAX_MOVES];
    int replies[MAX_MOVES];
    int played = 0;
    int plies = 0;
    // Two plies of room: a move along the line and the mating move tried after it.
    while (board.ply + 2 < MAX_PLY) {
        // The winner moves on even plies of the line when the side to move wins and on odd ones
        // otherwise; e.g. with sideToMoveWins false, played = 1 is the winner's turn.
        const bool winnerToMove = (played % 2 == 0) == sideToMoveWins;
        if (winnerToMove) {
            const int count = board.generateMoves(list, MAX_MOVES);
            for (int i = 0; i < count && plies == 0; i++) {
                board.makeMove(list[i]);
                // A mate is a move after which the opponent is in check with no legal reply; it
                // ends at played + 1 plies, so a mate in one at the root with an empty pv returns
                // 1.
                if (board.isInCheck() && board.generateMoves(replies, MAX_MOVES) == 0) plies = played + 1;
                board.unmakeMove();
            }
            if (plies != 0) break;
        }
        // The winner's mate-in-one test runs before this, so the position after the last pv move
        // is still tried.
        if (played >= length) break;
        const Move next = board.legalMove(pv[played]);
        if (next == NO_MOVE) break;  // the line is the search's own; still, a move that does not fit ends it
        board.makeMove(next);
        played++;
    }
    // The moves along the line are undone here; each trial move was already undone inside the
    // loop, so the board ends as it began.
    for (; played > 0; played--) board.unmakeMove();
    return plies;
}
