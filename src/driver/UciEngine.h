#pragma once

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "board/Board.h"
#include "common/Settings.h"
#include "driver/UciOutput.h"
#include "engine/Engine.h"

namespace uci {

constexpr const char* AUTHOR = "the Tolvar authors";

// Option ranges. Hash is capped further by the machine's memory (half of it at most).
constexpr int HASH_MIN_MB = 1;
constexpr int HASH_MAX_MB = 65536;
// A "go mate N" searches at most 2N plies; N beyond this asks for more than the deepest iteration.
constexpr int MATE_MAX_MOVES = LAST_SEARCH_PLY / 2;

// What "go" asked for. Times are milliseconds; -1 means "not given".
struct GoRequest {
    int64_t wtime = -1, btime = -1, winc = 0, binc = 0, movestogo = 0;
    int64_t depth = 0, nodes = 0, mate = 0, movetime = -1;
    bool infinite = false;
    bool ponder = false;
    std::vector<std::string> searchMoves;  // as given; the front end checks them against the position
};

// Reads the words of a "go" line after "go". Returns an empty string, or why the line is refused.
std::string parseGo(const std::vector<std::string>& words, GoRequest& request, std::string& notes);

}  // namespace uci

// The UCI front end: it parses UCI into calls of the Engine and prints what comes back. The command thread reads
// every line at once, also while the engine thinks (isready, stop, ponderhit); the bestmove is printed by the
// engine's result callback, which the engine holds back for a search started to ponder or to analyse until
// ponderhit or stop. A command that changes the position, the options or the tables first ends a running
// search, which answers with its bestmove as after stop.
class UciEngine {
public:
    UciEngine(Engine& engine, std::istream& in, std::ostream& out);
    ~UciEngine();
    UciEngine(const UciEngine&) = delete;
    UciEngine& operator=(const UciEngine&) = delete;

    // Answers the "uci" that chose the protocol, then reads commands until "quit", the end of input or an answer
    // that could not be written. Returns the exit status (0).
    int run();
    // One command line; false on "quit".
    bool processLine(const std::string& line);

private:
    void identify();
    void setOption(const std::vector<std::string>& words);
    void setPosition(const std::vector<std::string>& words);
    void go(const std::vector<std::string>& words);
    void ponderHit();
    void stop();
    // Ends a running search (its bestmove is printed) and waits for it.
    void finishSearch();
    // "bestmove M [ponder P]", on the search thread.
    void answer(const SearchResult& result);
    void tell(const std::string& message);  // an "info string" line
    void openBook();

    Engine& engine;
    Settings& settings;
    const Settings startup;  // the option defaults, as settings.ini gave them
    std::istream& input;
    UciOutput output;
    bool ponderOption = false;
    int hashDefaultMb = 0;   // the table as the settings built it
    float lastScore = 0.0f;  // the last search's score, which the next clock budget takes
};
