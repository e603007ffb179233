#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board/Board.h"
#include "common/Messages.h"
#include "common/Settings.h"
#include "search/SearchConstants.h"
#include "search/SearchReport.h"
#include "search/SharedState.h"
#include "search/TimeManager.h"
#include "search/Worker.h"

// What both front ends call the engine and how far they let a game go.
constexpr const char* ENGINE_NAME = "Tolvar v1.09";
// The search may go about 80 plies (plus quiescence) past the root, and every board history holds MAX_PLY
// entries. Keeping a hundred plies free for it means a game may reach ply 500 at most.
constexpr int SEARCH_PLY_MARGIN = 100;
constexpr int GAME_PLY_LIMIT = MAX_PLY - SEARCH_PLY_MARGIN;
// A move answered on the clock never takes more than this share of it.
constexpr int ANSWERING_CLOCK_DIVISOR = 10;
// Search threads an interface may ask for.
constexpr int MAX_THREADS = 256;
// The vote among search threads: scores count up to this many pawns (a mate's has no size), and every choice
// at least this much a ply.
constexpr float VOTE_SCORE_CLAMP = 100.0f;
constexpr float VOTE_SCORE_FLOOR = 0.14f;

// What a front end asks of one search. The defaults search to the deepest iteration without a clock.
struct Limits {
    // The clocks as the interface gave them. With `clocked`, the budget comes from them, and so does the draw
    // score (short clocks make a draw less welcome).
    bool clocked = false;
    ClockState clock;
    // The score the clock budget takes for the previous search (a lost-looking position moves faster).
    float lastScore = 0.0f;
    // A fixed time for the move: its budget and its maximum at once (xboard's "st", UCI's "movetime").
    int moveTimeMs = -1;
    // The hard cap, counted from the call of go() (or of ponderHit()): the search never goes beyond it.
    int ceilingMs = NO_TIME_LIMIT;
    int depth = LAST_SEARCH_PLY;  // the deepest iteration
    int64_t nodes = INT64_MAX;    // full-width plus quiescence nodes
    bool infinite = false;        // no time limit, and the result waits for stop()
    bool ponder = false;          // no time limit until ponderHit(); the result waits for it or for stop()
    bool useBook = true;          // off: the position is searched even when the book knows it (analysis)
    // The root moves the search may choose from (UCI searchmoves, xboard exclude); empty: all. Moves that are not
    // legal here are left out; when none is left, all moves are searched.
    std::vector<Move> searchMoves;
    bool report = true;  // iteration reports go to the reporter
    // Keeps the draw score of the last clocked search instead of the setting's: the xboard driver never reset
    // it for analysis and hints, and its analysis lines depend on that.
    bool keepContempt = false;
};

// The outcome of a search, as the engine hands it to the front end.
struct SearchResult {
    Move best = NO_MOVE;    // a legal move of the searched position; NO_MOVE when it has none
    Move ponder = NO_MOVE;  // the reply the search expects, legal after `best`; NO_MOVE when none is known
    float score = 0.0f;     // the root score, side to move's view (the last valid one)
    bool fromBook = false;
    int64_t nodes = 0;
    int64_t elapsedMs = 0;
    int depth = 0;  // of the last iteration the worker whose move is played finished or was in
    PvLine pv;      // the best move's principal variation, `best` first; empty for a book move
};

// Where a running search stands, for a front end asked about it (approximate by nature).
struct SearchStatus {
    int64_t elapsedMs = 0;
    int64_t nodes = 0;
    int depth = 0;
    int moveIndex = 0;  // 0-based index of the root move being searched
    int moveCount = 0;
    Move move = NO_MOVE;
};

// The engine that every front end drives: it owns the settings, the game (position and history), the shared
// search state (table, book, clock, stop flag) and the workers, each searching on a thread of its own: the main
// worker reports and hands back the move, helpers search the same root silently and share the table. A front end parses
// text into these calls and formats what comes back through the reporter (each iteration) and the result callback (the
// chosen move, once per search).
//
// Threads: every call comes from the front end's command thread. A search runs on a thread of its own; the
// reporter and the result callback are called on it. A call that changes the position, the table or an option
// first ends a running search (its result is still reported).
class Engine {
public:
    // `messages` receives the lines the engine's parts have for the user (none: standard output).
    explicit Engine(const Settings& settings, MessageSink messages = MessageSink());
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    // Ends a running search; its failure, if any, is dropped.
    ~Engine();

    // The game. Change the board only while no search runs; searches work on a copy of it.
    Board& board() { return *game; }
    // A new game: the table's bounds are emptied (its moves stay as hints).
    void newGame();
    // The start position (no `fen`) or a FEN, then coordinate moves. A bad FEN, an illegal move or a game
    // too long is refused, with the reason in `refusal` (the FEN reader's, or which move), and the position
    // stays as it was.
    enum class PositionOutcome { Set, BadFen, IllegalMove, TooLong };
    PositionOutcome setPosition(const std::optional<std::string>& fen, const std::vector<std::string>& moves,
                                std::string& refusal);

    // Starts a search of the game's position; a search still running ends first. Throws std::system_error when
    // no thread can be started.
    void go(const Limits& limits);
    // Ends the running search. A result that waits (pondering, infinite) is released; if the search is already
    // over, its result has been reported when stop() returns.
    void stop();
    // The move pondered on was played: the ponder search becomes a timed one, its time so far counted, with
    // the clocks of `refreshed` when given (else those go() had). Without `infinite`, its result no longer
    // waits; if the search is already over, its result has been reported when ponderHit() returns. False when
    // no ponder search runs.
    bool ponderHit(const Limits* refreshed = nullptr);
    // Waits until the search thread has reported and ended; rethrows what the search threw.
    void wait();
    bool searching() const { return thread.joinable(); }
    SearchStatus status() const;
    // Asks the running search to stop, from any thread (the output has closed); its result still waits for
    // stop() if it is held.
    void abandon() { shared.stop = true; }

    // Options. Each first ends a running search.
    Settings& settings() { return config; }
    // Searches from now on read the settings' switches (null move, futility, LMR, PVS) as they are.
    bool resizeHash(int megabytes);
    uint64_t hashBytes() const { return shared.tt.byteSize(); }
    int hashfull() const { return shared.tt.hashfull(); }
    void clearHash();
    void setContempt(float pawns);
    // Opens the book the settings name (useBook, bookFile); false when it is on and no book was found.
    bool reopenBook();
    Book* book() { return shared.book.get(); }
    // Lines each search shows, best first (MultiPV), 1 to MAX_MULTI_PV (clamped). The move played is the first
    // line's.
    void setMultiPV(int lines);
    int multiPV() const { return shared.multiPV; }
    // Search threads from the next search on, 1 to MAX_THREADS (clamped); the settings' `threads` at first.
    void setThreads(int count);
    int threads() const { return static_cast<int>(workers.size()); }
    // Bounds the nodes of every search whatever its limits (a harness that drives a whole front end).
    void setNodeCeiling(int64_t nodes) { shared.nodeCeiling = nodes; }

    void setReporter(SearchReporter* r) { reporter = r; }
    void setResultCallback(std::function<void(const SearchResult&)> callback) { onResult = std::move(callback); }

private:
    // Budget and cap of a search from its limits, on the root position.
    struct TimePlan {
        int budgetMs = NO_TIME_LIMIT;
        int ceilingMs = NO_TIME_LIMIT;
    };
    static TimePlan plan(const Limits& limits, int rootPly, Colour rootSide);
    void searchThread(int maxDepth);
    // The chosen-move check and the ponder-move rule, on the worker's board (back at the root).
    SearchResult collectResult();
    // The worker whose move the workers' votes favour: each worker's last choice counts by the depth that chose
    // it and by how much its score is above the worst of theirs, so a deeper or a clearly better find wins.
    const Worker& votedWorker() const;
    // Ends a running search and waits for it, keeping a failure for wait() to rethrow... or dropping it here.
    void finish();

    Settings config;
    SharedState shared;
    std::unique_ptr<Board> game;
    std::unique_ptr<Board> spare;                  // setPosition builds here and swaps on success
    std::vector<std::unique_ptr<Worker>> workers;  // [0] is the main worker
    std::vector<std::thread> helpers;              // started by go(), joined by the main search thread
    SearchReporter* reporter = nullptr;
    std::function<void(const SearchResult&)> onResult;

    Worker& main() { return *workers[0]; }
    const Worker& main() const { return *workers[0]; }

    std::thread thread;  // the main worker's
    std::exception_ptr failure;
    // The hand-over between the command thread and the search thread.
    mutable std::mutex handOver;
    std::condition_variable changed;
    bool held = false;            // the result waits for stop() or ponderHit()
    bool ponderPending = false;   // a ponder search that has had no ponderHit()
    bool infiniteSearch = false;  // stays held after ponderHit()
    bool searchOver = false;      // the worker has returned; the result may still be held
    bool reported = false;        // the result callback has returned
    TimePlan ponderPlan;          // what ponderHit() puts on the clock without refreshed limits
    Limits ponderLimits;
    int ponderRootPly = 0;
    Colour ponderRootSide = WHITE;
    int legal[MAX_MOVES];  // the search thread's move list for the checks
};
