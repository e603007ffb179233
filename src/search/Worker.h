#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "board/Board.h"
#include "eval/Evaluator.h"
#include "eval/SearchView.h"
#include "search/MovePicker.h"
#include "search/RootMoves.h"
#include "search/SearchConstants.h"
#include "search/SearchReport.h"
#include "search/SearchStack.h"
#include "search/SharedState.h"

// One search thread's state and the search it runs: principal-variation alpha-beta with a quiescence search
// below it, iterative deepening at the root, and the tables that belong to one thread (a board of its own, the
// stack, move lists, history, the evaluator with its pawn tables, the quiescence table and the counters). The
// transposition table, the book, the clock and the stop flag are the SharedState's.
//
// The owner copies the root position into rootBoard(), starts the shared clock, clears `shared.stop` and calls
// searchRoot, usually on a thread of its own; reports arrive through `reporter`; afterwards it reads
// chosenMove, rootScore and rootMoves. While a search runs, the state another thread may read is atomic:
// searchFinished and the live status.
//
// All tables are allocated by the constructor; nothing is allocated while searching.
// Workers are aligned to cache lines, so that two workers' counters never share one.
class alignas(64) Worker : public SearchView {
public:
    explicit Worker(SharedState& shared);
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // The position this worker searches; set it (copyFrom) while no search runs.
    Board& rootBoard() { return *ownBoard; }

    // Iterative deepening from depth 2 to maxDepth (at most 79) on rootBoard(); returns the chosen move.
    // The shared clock must have been started.
    Move searchRoot(int maxDepth);

    // The first step of searchRoot: binds the evaluator and resets the counters. Tests that call alphaBeta or
    // quiesce directly start with it too.
    void startSearch();
    // One iteration of the root loop at depth d: the plain search, then with MultiPV the further lines, each
    // without the moves of the lines before it. Returns the first line's result (scoreValid tells whether it is
    // one).
    float rootIteration(int d);

    // The full-width node at ss->ply with the window (alpha, beta); scores are the side to move's.
    float alphaBeta(SearchStack* ss, float alpha, float beta, int depth);
    // The capture search below the horizon. qPly is 0 at its first node and decreases below it.
    float quiesce(SearchStack* ss, float alpha, float beta, int qPly);

    // The stack entry of a ply; entry -1 exists, so a node may always look at its parent.
    SearchStack* stackAt(int ply) { return &stack[ply + 1]; }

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

    // Full-width plus quiescence nodes of this worker's running (or last) search.
    int64_t nodes() const { return nodeCount + qNodeCount; }
    // Counts this worker's new nodes into the search's shared total and returns that total: every worker's
    // nodes, as far as the others have counted theirs in; with one worker, exactly nodes(). Done at the stop
    // tests and at every report, so the total another thread reads is never behind a line already printed.
    int64_t publishNodes() {
        const int64_t own = nodes();
        const int64_t total =
            shared.nodes.fetch_add(own - publishedNodes, std::memory_order_relaxed) + own - publishedNodes;
        publishedNodes = own;
        return total;
    }

    // 0 for the main worker, which reports, manages the time and hands back the move; 1, 2, ... for helpers,
    // which search the same root silently, each skipping some depths of its own.
    int index = 0;
    bool isMain() const { return index == 0; }

    SharedState& shared;
    const Settings& settings;
    TranspositionTable& tt;
    TimeManager& time;
    Board* board;  // the worker's own board while it searches
    Evaluator evaluator;
    std::unique_ptr<TableEntry[]> quiesceTable;  // QUIESCE_TABLE_SIZE entries, direct-mapped, never cleared
    HistoryTable history;
    CentreTables centre;
    SearchReporter* reporter = nullptr;  // none: the search runs silently

    // One move list and one row of order scores per ply; a node's row is valid only while it runs.
    std::unique_ptr<int[][MOVE_LIST_LENGTH]> moveLists;
    std::unique_ptr<float[][MOVE_LIST_LENGTH]> orderScores;

    // The root's legal moves, each with its last score and principal variation.
    RootMoves rootMoves;

    int rootDepth = 0;      // the iteration now running
    int selDepth = 0;       // deepest ply reached in this search, quiescence included
    int64_t nodeCount = 0;  // full-width nodes
    int16_t searchAge = 1;
    bool scoreValid = false;

    Move bestRootMove = NO_MOVE;  // not cleared between searches
    Move chosenMove = NO_MOVE;
    float rootScore = 0.0f;
    bool playedBookMove = false;
    // Raised when chosenMove is final (sequentially consistent: another thread may wait for it).
    std::atomic<bool> searchFinished{false};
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
    void resetLiveStatus() {
        live.nodes = 0;
        live.depth = 0;
        live.moveIndex = 0;
        live.moveCount = 0;
        live.move = NO_MOVE;
    }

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
    // The principal variation of the node at `ply` becomes `move` followed by its child's.
    void updatePv(int ply, Move move) {
        PvLine& line = pvLines[ply + 1];
        const PvLine& child = pvLines[ply + 2];
        line.moves[0] = move;
        for (int k = 0; k < child.length; k++) line.moves[k + 1] = child.moves[k];
        line.length = child.length + 1;
    }
    // Stop test after every child: once a stop is known every node unwinds at once; otherwise the clock and
    // the shared flag are read when nodeCount has passed the next multiple of STOP_CHECK_INTERVAL.
    // (Testing only when nodeCount is exactly such a multiple skips a multiple whenever a child's subtree
    // jumps over it: up to seven intervals in a row in bench, and moves ran past their limit.)
    bool stopTest() {
        if (aborted) return true;
        if (nodeCount < nextStopCheck) return false;
        nextStopCheck = (nodeCount / STOP_CHECK_INTERVAL + 1) * STOP_CHECK_INTERVAL;
        live.nodes.store(nodes(), std::memory_order_relaxed);
        // The node limit is the search's, not the worker's.
        const int64_t total = publishNodes();
        if (reporter != nullptr) reportProgress();
        if (time.expired() || shared.stop || total >= nodeLimit) {
            shared.stop = true;  // also the search's own verdict: its time is up
            aborted = true;
        }
        return aborted;
    }
    // The null move's reduced search, from the side that passed.
    float searchNullMove(SearchStack* ss, float beta, int d);
    // What the node may at most be worth through a quiet move near the horizon (step 11 of alphaBeta).
    float futilityEstimate(float materialDiff, float alpha, float beta);
    SearchProgress progress(int depth, float score);
    // Reports an iteration with the best root move's principal variation.
    void reportIteration(int depth, float score);
    // The once-a-second report of a long search, when it is due.
    void reportProgress();
    // Records a new best root move: its score and its variation, the move followed by the child's line.
    void recordRootMove(Move move, float score);
    // One line of an iteration: line 0 is the plain root search; a further line searches the moves no earlier
    // line took, stores nothing at the root and leaves the chosen move alone. `lineBest` gets its best move.
    float rootLine(int d, int line, Move& lineBest);
    // The lines of the iteration, best first, to the reporter.
    void reportLines(int depth, float firstScore);

    // The move most recently tried by any node (before any pruning test). A re-search (after a scout or a
    // reduced search) takes it as the child's last move instead of the move it repeats: the tuned search,
    // and with it the bench signature, grew up with that quirk, so it is kept on purpose and spelled out.
    Move lastTried = NO_MOVE;
    // Prepares a re-search of the child entered last.
    void prepareResearch(SearchStack* ss) const { (ss + 1)->lastMove = lastTried; }

    std::unique_ptr<Board> ownBoard;
    // The stack, one entry per ply plus the root's parent.
    SearchStack stack[MAX_SEARCH_PLY + 2];
    // The principal variation of each node now searched, indexed as the stack; a node empties its own on entry
    // and fills it when a move raises alpha.
    std::unique_ptr<PvLine[]> pvLines;
    // First generated root move, the fallback when no move was found.
    Move firstRootMove = NO_MOVE;
    // The search may not choose every root move (searchmoves, exclude): nothing is stored for the root then.
    bool restricted = false;
    // The best move of each line of the iteration now running, and how many lines it has.
    Move lineBests[MAX_MULTI_PV];
    int lineCount = 0;
    // Set by the stop test of this search thread: the values now unwinding are no results.
    bool aborted = false;
    int64_t nextStopCheck = STOP_CHECK_INTERVAL;  // node count at which stopTest next reads the clock
    int64_t nodeLimit = INT64_MAX;                // the shared node limit of the running search
    int64_t publishedNodes = 0;                   // this worker's part of shared.nodes
    int64_t nextProgressMs = PROGRESS_REPORT_MS;  // when reportProgress next reports
    // A helper's iterations that another helper or the main worker searches at the same time.
    bool skipsDepth(int depth) const;
};
