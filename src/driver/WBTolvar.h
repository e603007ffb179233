#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/Board.h"
#include "common/Settings.h"
#include "driver/ThinkingOutput.h"
#include "engine/Engine.h"

namespace driver {

// Whose turn it is, as the protocol's commands set it. Turns are deliberately not colours: "white" and
// "black" set the turn and the engine's side without touching the board, so the driver only compares the
// engine's turn with the turn on move and swaps the two after every move. `Nobody` matches neither
// (force mode).
enum class Turn : int { A, B, Nobody };

constexpr const char* START_LINE = "Tolvar v1.09 started succesfully";
// The answer to "protover": what the engine does of the protocol, then the options of xboard's Engine Settings
// dialog with the settings file's values as their defaults. The table's size and the threads are xboard's own
// settings ("memory", "cores"), which it sends before every game: options for them would be overwritten.
std::string featureLine(const Settings& settings);

// The fifty-move rule looks at the last 100 plies, and only from this ply on.
constexpr int FIFTY_MOVE_PLIES = 100;
constexpr int FIFTY_MOVE_MIN_PLY = 102;

// Safety margin of the on-command variant's cap (the answering variant's is a share of the clock).
constexpr int ON_COMMAND_RESERVE_MS = 2000;

// "st": the part of each move's fixed time kept back for stopping the search and sending the move.
constexpr int FIXED_TIME_RESERVE_MS = 100;
// "hint" without a principal variation to take the reply from searches this long for a move.
constexpr int HINT_SEARCH_MS = 200;

// What the engine is doing while the interface talks to it.
enum class Activity { Idle, Thinking, Pondering, Analysing };

// What the command loop waits on: lines from the input thread, the end of input, a failed write to the
// interface and the end of a search. Shared with the input thread, which may still be blocked in a read when
// the engine ends after "quit".
struct Events {
    std::mutex lock;
    std::condition_variable signal;
    std::deque<std::string> lines;
    bool inputEnded = false;
    bool outputClosed = false;  // the interface no longer reads what the engine writes
    bool searchDone = false;
    SearchResult result;  // of the search that set searchDone
};

}  // namespace driver

// The xboard front end and the process: the command loop reads the xboard protocol line by line and plays one
// game after another through the Engine, which owns the game and the searches. The driver keeps what the
// protocol has of its own: turn tokens, clocks, adjudication, pondering on the opponent's move, analysis and
// ICS mode. Output goes to `out`, one line at a time, each flushed at once.
class WBTolvar {
public:
    // Reads "./settings.ini" and builds the engine.
    explicit WBTolvar(std::istream& in = std::cin, std::ostream& out = std::cout);
    // Uses the given settings instead of the file (tests).
    WBTolvar(const Settings& givenSettings, std::istream& in, std::ostream& out);
    WBTolvar(const WBTolvar&) = delete;
    WBTolvar& operator=(const WBTolvar&) = delete;
    // Stops a search still running; leaves an input thread that is blocked in a read to end with the process.
    ~WBTolvar();

    // Program entry: examines the command line and runs the book builder or the command loop.
    // Returns the exit status.
    static int main(int argc, char** argv);
    int run(const std::vector<std::string>& args);

    // The command loop; returns the exit status (0 on "quit", 1 at end of input, when the output is closed or on a
    // failure).
    int commandLoop();
    // Handles one line. Returns false when the process is to end with status 0 ("quit").
    bool processLine(const std::string& line);
    // True when no input thread reads the input any more: none was started, or it has read the end. A caller
    // whose input ends (a string, in tests/fuzz) waits for it after commandLoop, so that the destructor joins the
    // reader instead of leaving it to read a stream that is about to go.
    bool inputHasEnded();

    // Game adjudication and move input.
    void recordScore(float score);
    bool checkGameEnd();
    // The result line checkGameEnd would print, or nullptr while the game goes on; prints nothing.
    const char* gameEndLine();
    // Echoes a line of four or more characters and makes the legal move it names in coordinate form;
    // prints the complaint about a line that cannot be a move. True when a move was made.
    bool parseUserMove(const std::string& line);
    // The move of `list` that a line names under parseUserMove's rules, read without any output; NO_MOVE if none.
    static Move silentUserMove(const std::string& line, const int* list, int count);

    // One engine move; `answering` when it answers a move just accepted from the interface.
    void thinkAndMove(bool answering);

    std::istream& input;
    std::ostream& output;
    std::shared_ptr<driver::Events> events = std::make_shared<driver::Events>();
    ThinkingOutput thinking;
    Engine engine;
    Settings& settings;
    Board& board() { return engine.board(); }

    std::string currentLine;
    driver::Turn onMoveToken = driver::Turn::A;
    driver::Turn otherToken = driver::Turn::B;
    driver::Turn engineSide = driver::Turn::Nobody;
    bool icsMode = false;
    float lastScores[3] = {0.0f, 0.0f, 0.0f};
    // The colour the engine had on move in its last search, which the resignation line names.
    bool engineLastPlayedWhite = true;
    ClockState clock;  // as "time", "otim" and "level" last gave it, in milliseconds
    int64_t clockStart = 0;

    driver::Activity activity = driver::Activity::Idle;
    bool analyseMode = false;  // from "analyze" to "exit"
    bool ponderOn = false;     // "hard" / "easy"
    int fixedMoveMs = 0;       // "st" in milliseconds, 0 for the clock's budget
    int depthLimit = LAST_SEARCH_PLY;

private:
    void say(const std::string& line);
    // A write to the interface failed: the command loop ends as soon as it looks.
    void outputClosed();
    void newGameSetup();
    void swapTokens();
    bool handleTimeCommand(const std::vector<std::string>& words, bool own);
    bool handleLevel(const std::vector<std::string>& words);
    void turnDecision();

    // The command loop's parts: the next line (one put aside while the engine thought, or a new one; false when
    // the interface has gone), and the handling of a line while a ponder or analysis search runs in the
    // background.
    bool nextLine(std::string& line);
    bool handleLine(const std::string& line);
    static bool harmlessWhileSearching(const std::string& line, const std::vector<std::string>& words);

    // Searches. launchSearch starts one; stopSearch ends it and waits for it (nothing if none runs).
    void launchSearch(const Limits& limits, driver::Activity kind);
    void stopSearch();
    // Stops a ponder or analysis search; a ponder search also takes its expected move back.
    void stopBackgroundSearch();
    // The engine's own search: waits until it ends (the engine holds it to its budget and cap) while reading
    // the interface, then plays its move (thinking steps 4 to 9) and may start pondering.
    void playSearchedMove(bool answering, int64_t capEndMs);
    // Reads the interface while the engine's own search runs, until the engine hands its result over (it ends
    // the search on its budget and cap); false when no move is to be played. Lines that come after the cap's end
    // wait for the move.
    bool superviseOwnSearch(int64_t capEndMs);
    // When the cap of these limits ends, counted from now (a time of nowMs()).
    static int64_t capEnd(const Limits& limits);
    // The limits of a move of the engine's on the clocks as the interface last gave them.
    Limits gameLimits(bool answering);
    // "exclude MOVE|all" and "include MOVE|all"; a move that is not legal here is an invalid argument.
    void excludeOrInclude(bool exclude, const std::string& what);
    // The root moves left after "exclude", for a search of the current position.
    void applyExclusions(Limits& limits);
    // "option NAME=VALUE" (or "option NAME" for a button) for the options of the feature line. A bad name or
    // value is refused with an error line and changes nothing.
    void setOption(const std::string& line);

    void startPondering();
    bool isPonderHit(const std::string& line) const;
    bool ponderHit(const std::string& line);
    void startAnalysis();

    // The new commands.
    void setBoard(const std::string& line);
    void remove();
    void hint();
    void bookMoves();
    void analysisStatus();

    std::thread inputThread;
    std::deque<std::string> deferred;  // lines that came while the engine thought and wait for its move
    bool quitRequested = false;
    // The root score of the engine's last search (not a hint's): the next move's budget takes it.
    float lastSearchScore = 0.0f;

    // Pondering: the expected reply, made on the board while the ponder search runs, and the legal moves
    // before it (a move line is matched against them).
    Move ponderMove = NO_MOVE;
    int ponderList[MAX_MOVES];
    int ponderCount = 0;
    // The opponent's expected reply from the engine's last search, valid while the position has hintKey.
    Move expectedReply = NO_MOVE;
    uint64_t expectedReplyKey = 0;
    // The UCI front end on the same engine; returns the exit status.
    int runUci();

    // Moves "exclude" left out, for the position with excludedKey.
    std::vector<Move> excludedMoves;
    uint64_t excludedKey = 0;
    // Legal moves of the current position; generated into this one list, never per move.
    int moveList[MAX_MOVES];
};
