#pragma once

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "board/Board.h"
#include "common/Settings.h"
#include "driver/ThinkingOutput.h"
#include "search/Search.h"

namespace driver {

// Whose turn it is, as the protocol's commands set it. Turns are deliberately not colours: "white" and
// "black" set the turn and the engine's side without touching the board, so the driver only compares the
// engine's turn with the turn on move and swaps the two after every move. `Nobody` matches neither
// (force mode).
enum class Turn : int { A, B, Nobody };

constexpr const char* ENGINE_NAME = "Tolvar v1.09";
constexpr const char* START_LINE = "Tolvar v1.09 started succesfully";
constexpr const char* FEATURE_LINE =
    "feature myname=\"Tolvar v1.09\" analyze=0 ping=1 usermove=0 sigint=0 sigterm=0 reuse=1 time=1 done=1";

// The search may go about 80 plies (plus quiescence) past the root, and every board history holds
// MAX_PLY entries. Keeping a hundred plies free for it means a game may reach ply 500 at most:
// moves from the interface and from the engine stop there ("Error (game too long): ").
constexpr int SEARCH_PLY_MARGIN = 100;
constexpr int GAME_PLY_LIMIT = MAX_PLY - SEARCH_PLY_MARGIN;

// The fifty-move rule looks at the last 100 plies, and only from this ply on.
constexpr int FIFTY_MOVE_PLIES = 100;
constexpr int FIFTY_MOVE_MIN_PLY = 102;

// Safety margin of the on-command variant's cap, and the answering variant's share of the clock.
constexpr int ON_COMMAND_RESERVE_MS = 2000;
constexpr int ANSWERING_CLOCK_DIVISOR = 10;

}  // namespace driver

// The engine process: settings, search and board exist once; the command loop reads the xboard
// protocol line by line and plays one game after another. Output goes to `out`, one line at a time,
// each flushed at once.
class WBTolvar {
public:
    // Reads "./settings.ini" and builds search and board, in that order.
    explicit WBTolvar(std::istream& in = std::cin, std::ostream& out = std::cout);
    // Uses the given settings instead of the file (tests).
    WBTolvar(const Settings& givenSettings, std::istream& in, std::ostream& out);
    WBTolvar(const WBTolvar&) = delete;
    WBTolvar& operator=(const WBTolvar&) = delete;

    // Program entry: examines the command line and runs the book builder or the command loop.
    // Returns the exit status.
    static int main(int argc, char** argv);
    int run(const std::vector<std::string>& args);

    // The command loop; returns the exit status (0 on "quit", 1 at end of input or on a failure).
    int commandLoop();
    // Handles one line. Returns false when the process is to end with status 0 ("quit").
    bool processLine(const std::string& line);

    // Game adjudication and move input.
    void recordScore(float score);
    bool checkGameEnd();
    bool parseUserMove(const std::string& line);
    // Column 2 to 9 for "a" to "h", else -1 after printing the error line.
    int fileInt(char file);

    // One engine move; `answering` when it answers a move just accepted from the interface.
    void thinkAndMove(bool answering);

    Settings settings;
    Search search;
    Board board;
    std::istream& input;
    std::ostream& output;

    ThinkingOutput thinking;

    std::string currentLine;
    driver::Turn onMoveToken = driver::Turn::A;
    driver::Turn otherToken = driver::Turn::B;
    driver::Turn engineSide = driver::Turn::Nobody;
    bool icsMode = false;
    float lastScores[3] = {0.0f, 0.0f, 0.0f};
    // The colour the engine had on move in its last search, which the resignation line names.
    bool engineLastPlayedWhite = true;
    int engineTimeMs = 0;
    int opponentTimeMs = 0;
    int movesPerSession = 0;
    int baseTimeMs = 0;
    int incrementMs = 0;
    int64_t clockStart = 0;

private:
    void say(const std::string& line);
    void newGameSetup();
    void swapTokens();
    bool handleTimeCommand(const std::vector<std::string>& words, bool own);
    bool handleLevel(const std::vector<std::string>& words);
    void turnDecision();
    void runSearchThread(bool answering);
    // The UCI front end on the same settings, search and board; returns the exit status.
    int runUci();

    // Legal moves of the current position; generated into this one list, never per move.
    int moveList[MAX_MOVES];
};
