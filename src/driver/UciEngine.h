#pragma once

#include <cstdint>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/Board.h"
#include "common/Settings.h"
#include "driver/UciOutput.h"
#include "search/Search.h"

namespace uci {

constexpr const char* AUTHOR = "the Tolvar authors";

// Option ranges. Hash is capped further by the machine's memory (half of it at most).
constexpr int HASH_MIN_MB = 1;
constexpr int HASH_MAX_MB = 65536;
constexpr int CONTEMPT_MIN_CP = -1000;
constexpr int CONTEMPT_MAX_CP = 1000;
// A "go mate N" searches at most 2N plies; N beyond this asks for more than the deepest iteration.
constexpr int MATE_MAX_MOVES = LAST_SEARCH_PLY / 2;

// What "go" asked for. Times are milliseconds; -1 means "not given".
struct GoRequest {
    int64_t wtime = -1, btime = -1, winc = 0, binc = 0, movestogo = 0;
    int64_t depth = 0, nodes = 0, mate = 0, movetime = -1;
    bool infinite = false;
    bool ponder = false;
};

// Reads the words of a "go" line after "go". Returns an empty string, or why the line is refused.
std::string parseGo(const std::vector<std::string>& words, GoRequest& request, std::string& notes);

}  // namespace uci

// The UCI front end: the same settings, search, board and book as the xboard driver, spoken to in UCI. The
// command thread reads every line at once, also while the engine thinks (isready, stop, ponderhit); a search
// runs on a thread of its own, which prints its own bestmove when it ends, unless the search was started to
// ponder or to analyse: then the bestmove waits for ponderhit or stop. A command that changes the position,
// the options or the tables first ends a running search, which answers with its bestmove as after stop.
class UciEngine {
public:
    UciEngine(Settings& settings, Search& search, Board& board, std::istream& in, std::ostream& out);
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
    // Ends a running search (its bestmove is printed) and joins its thread.
    void finishSearch();
    // The body of the search thread.
    void searchAndAnswer(int timeLimitMs, int maxDepth);
    // "bestmove M [ponder P]" for the finished search, written into bestMoveLine.
    void composeBestMove();
    void tell(const std::string& message);  // an "info string" line
    void openBook();

    Settings& settings;
    const Settings startup;  // the option defaults, as settings.ini gave them
    Search& search;
    std::istream& input;
    UciOutput output;
    // Two boards: a "position" command is built on the spare one and the two change places only when it is
    // wholly valid, so a bad one leaves the position as it was.
    Board* board;
    std::unique_ptr<Board> spareStorage;
    Board* spare;
    bool ponderOption = false;
    int hashDefaultMb = 0;      // the table as the settings built it
    int contemptDefaultCp = 0;  // the contempt setting

    std::thread searcher;
    // Guards the hand-over of the bestmove between the two threads.
    std::mutex handOver;
    bool holdBestMove = false;        // pondering or analysing: the bestmove waits for ponderhit or stop
    bool bestMoveWaiting = false;     // the search is over and its held bestmove not yet printed
    bool pondering = false;           // a "go ponder" search that has not yet had its ponderhit
    bool holdAfterPonderHit = false;  // a ponder search without limits analyses on after its ponderhit
    bool searchEnded = false;         // the search thread has composed its bestmove
    // The timed search a ponderhit turns the ponder search into, measured from the start of the search.
    int ponderHitBudgetMs = NO_TIME_LIMIT;
    int ponderHitCapMs = NO_TIME_LIMIT;
    int64_t searchStartMs = 0;

    char bestMoveLine[32];
    int legalMoves[MAX_MOVES];  // used by whichever thread owns the board at the time
};
