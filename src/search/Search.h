#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "board/Board.h"
#include "book/Book.h"
#include "common/Settings.h"
#include "eval/Evaluator.h"
#include "eval/SearchView.h"
#include "search/MovePicker.h"
#include "search/SearchConstants.h"
#include "search/SearchReport.h"
#include "search/SearchStack.h"
#include "search/TimeManager.h"
#include "search/TranspositionTable.h"

// Limits a front end may add to a search besides its time and depth; the defaults limit nothing. They are
// read when the search starts.
struct SearchLimits {
    int64_t nodes = INT64_MAX;          // full-width plus quiescence nodes, checked where the clock is read
    int timeCeilingMs = NO_TIME_LIMIT;  // no extension of the time limit goes beyond it
};

// The one search of the engine: principal-variation alpha-beta with a quiescence search below it,
// iterative deepening at the root, the transposition tables and the move-ordering tables.
//
// A front end sets the contempt for the clocks (updateContempt), clears stopRequested and runs searchRoot,
// usually on a thread of its own; reports arrive through `reporter`; afterwards it reads chosenMove and
// rootScore. While a search runs, the state shared with another thread is all atomic: the two flags, the time
// limit (a ponder hit may set it) and the live status the analysis line reads.
//
// All tables are allocated by the constructor; nothing is allocated while searching.
class Search : public SearchView {
public:
    explicit Search(const Settings& settings);
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

    // Iterative deepening from depth 2 to maxDepth (at most 79) within timeLimitMs; returns the chosen move.
    Move searchRoot(int timeLimitMs, int maxDepth, Board& rootBoard);

    // The first step of searchRoot: binds the board and the evaluator, resets the counters and starts the
    // clock. Tests that call alphaBeta or quiesce directly start with it too.
    void startSearch(Board& rootBoard, int timeLimitMs);
    // One iteration of the root loop at depth d; returns its result (scoreValid tells whether it is one).
    float rootIteration(int d);

    // The full-width node at ss->ply with the window (alpha, beta); scores are the side to move's.
    float alphaBeta(SearchStack* ss, float alpha, float beta, int depth);
    // The capture search below the horizon. qPly is 0 at its first node and decreases below it.
    float quiesce(SearchStack* ss, float alpha, float beta, int qPly);

    // The stack entry of a ply; entry -1 exists, so a node may always look at its parent.
    SearchStack* stackAt(int ply) { return &stack[ply + 1]; }

    // Contempt for the clocks: in sudden death a short opponent clock makes a draw less welcome, and with
    // little material left and time on the opponent's clock a draw is easier to accept.
    void updateContempt(const ClockState& clock, const Board& rootBoard);

    // Slot of a key in quiesceTable.
    TableEntry& quiesceSlot(uint64_t key) {
        return quiesceTable[static_cast<uint32_t>(key) & (QUIESCE_TABLE_SIZE - 1)];
    }

    // The child's table entries are fetched while the move is being made: the probe that follows is the
    // search's most frequent cache miss. Moves whose child key is not a simple update are left out.
    void prefetchChild(Move move, bool quiescent) {
        if (isEnPassant(move) || isPromotion(move) || isCastle(move)) return;
        const uint64_t childKey = board->keyAfter(move);
        tt.prefetch(childKey);
        if (quiescent) __builtin_prefetch(&quiesceSlot(childKey));
    }

    // A killer is remembered only at the first ORDERING_PLIES plies.
    static void addKiller(SearchStack* ss, Move move) {
        if (ss->ply < ORDERING_PLIES) ss->killers.add(move);
    }

    // Centipawn text value of a score as the front ends print it.
    static int centipawns(float score);

    const Settings& settings;
    Board* board = nullptr;
    Evaluator evaluator;
    std::unique_ptr<Book> book;  // only when useBook is on
    TranspositionTable tt;
    std::unique_ptr<TableEntry[]> quiesceTable;  // QUIESCE_TABLE_SIZE entries, direct-mapped, never cleared
    HistoryTable history;
    CentreTables centre;
    TimeManager time;
    SearchReporter* reporter = nullptr;  // none: the search runs silently
    SearchLimits limits;
    // A bound on the nodes of every search whatever the front end puts in `limits`: a harness that drives a whole
    // front end (tests/fuzz) keeps its searches tiny with it. None by default.
    int64_t nodeCeiling = INT64_MAX;

    // One move list and one row of order scores per ply; a node's row is valid only while it runs.
    std::unique_ptr<int[][MOVE_LIST_LENGTH]> moveLists;
    std::unique_ptr<float[][MOVE_LIST_LENGTH]> orderScores;

    int rootDepth = 0;      // the iteration now running
    int selDepth = 0;       // deepest ply reached in this search, quiescence included
    int64_t nodeCount = 0;  // 64 bits: a long analysis must not overflow it
    float contempt = 0.0f;
    float baseContempt = 0.0f;
    int16_t searchAge = 1;
    bool scoreValid = false;

    Move bestRootMove = NO_MOVE;  // not cleared between searches
    Move chosenMove = NO_MOVE;
    float rootScore = 0.0f;
    bool playedBookMove = false;
    // The two flags shared with the front end's thread (sequentially consistent). stopRequested is raised by
    // the front end, or by the search when its time is up; only the front end clears it, before it starts a
    // search, so a stop can never be lost to a search that has not yet begun.
    std::atomic<bool> searchFinished{false};
    std::atomic<bool> stopRequested{false};
    // Off for searches that must search rather than play from the book (analysis). Set before a search starts.
    bool bookAllowed = true;

    // Where a running search stands, for a front end that is asked while it runs (written by the search thread
    // at the root and at every stop test, read by any thread; approximate by nature).
    struct LiveStatus {
        std::atomic<int64_t> nodes{0};
        std::atomic<int> depth{0};
        std::atomic<int> moveIndex{0};  // 0-based index of the root move being searched
        std::atomic<int> moveCount{0};
        std::atomic<int> move{NO_MOVE};
    };
    LiveStatus live;

private:
    float drawScore() const;
    bool ownsMove(Move move) const;
    // Plays the move and applies its castling score; returns castlingBonus after it.
    float makeWithCastlingScore(Move move, bool& noRights);
    // Fills in the child's entry for a real move.
    static void enterChild(SearchStack* ss, Move move, bool inCheck, float bonusAfter) {
        SearchStack* child = ss + 1;
        child->lastMove = move;
        child->parentInCheck = inCheck;
        child->afterNullMove = false;
        child->belowNullMove = ss->belowNullMove;
        child->castlingBonusAtEntry = bonusAfter;
    }
    // Stop test after every child: once a stop is known every node unwinds at once; otherwise the clock and
    // the front end's flag are read when nodeCount has passed the next multiple of STOP_CHECK_INTERVAL.
    // (Testing only when nodeCount is exactly such a multiple skips a multiple whenever a child's subtree
    // jumps over it: up to seven intervals in a row in bench, and moves ran past their limit.)
    bool stopTest() {
        if (aborted) return true;
        if (nodeCount < nextStopCheck) return false;
        nextStopCheck = (nodeCount / STOP_CHECK_INTERVAL + 1) * STOP_CHECK_INTERVAL;
        live.nodes.store(nodeCount + qNodeCount, std::memory_order_relaxed);
        if (time.expired() || stopRequested || nodeCount + qNodeCount >= nodeLimit) {
            stopRequested = true;  // also the search's own verdict: its time is up
            aborted = true;
        }
        return aborted;
    }
    // The null move's reduced search, from the side that passed.
    float searchNullMove(SearchStack* ss, float beta, int d);
    // What the node may at most be worth through a quiet move near the horizon (step 11 of alphaBeta).
    float futilityEstimate(float materialDiff, float alpha, float beta);
    SearchProgress progress(int depth, float score) const;
    // Reports an iteration with its principal variation, read back from the table by playing its moves.
    void reportIteration(int depth, float score);

    // The move most recently tried by any node (before any pruning test). A re-search (after a scout or a
    // reduced search) takes it as the child's last move instead of the move it repeats: the tuned search,
    // and with it the bench signature, grew up with that quirk, so it is kept on purpose and spelled out.
    Move lastTried = NO_MOVE;
    // Prepares a re-search of the child entered last.
    void prepareResearch(SearchStack* ss) const { (ss + 1)->lastMove = lastTried; }

    // The stack, one entry per ply plus the root's parent.
    SearchStack stack[MAX_SEARCH_PLY + 2];
    // First generated root move, the fallback when no move was found.
    Move firstRootMove = NO_MOVE;
    // Set by the stop test of this search thread: the values now unwinding are no results.
    bool aborted = false;
    int64_t nextStopCheck = STOP_CHECK_INTERVAL;  // node count at which stopTest next reads the clock
    int64_t nodeLimit = INT64_MAX;                // limits.nodes of the running search
};
