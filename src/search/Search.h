#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "board/Board.h"
#include "book/Book.h"
#include "common/Settings.h"
#include "eval/Evaluator.h"
#include "eval/SearchView.h"
#include "search/MoveOrdering.h"
#include "search/SearchConstants.h"
#include "search/TranspositionTable.h"

// The one search of the engine: principal-variation alpha-beta with a quiescence search below it,
// iterative deepening at the root, the transposition tables and the move-ordering tables.
//
// The driver sets `board`, `iterationDepth`, attaches the evaluator, calls setTimeControl and runs think()
// on a thread of its own; afterwards it reads chosenMove and rootScore. While a search runs, the only
// state shared with another thread is the two atomic flags.
//
// All tables are allocated by the constructor; nothing is allocated while searching.
class Search : public SearchView {
public:
    explicit Search(const Settings& settings);
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

    // Clock data in milliseconds (movesPerSession is a move count, 0 for none); switches to timed searches.
    void setTimeControl(int myTime, int opponentTime, int movesPerSession, int baseTime, int increment);
    // Body of the search thread: a time budget and contempt from the clocks, then searchRoot.
    void think();
    // Iterative deepening from depth 2 to maxDepth (at most 79) within timeLimitMs; returns the chosen move.
    Move searchRoot(int timeLimitMs, int maxDepth, Board& rootBoard);

    // Step 1 of searchRoot: binds the board and the evaluator, resets the counters, flags and clock. Tests that
    // call alphaBeta or quiesce directly start with it too.
    void startSearch(Board& rootBoard, int timeLimitMs);
    // One iteration of the root loop at depth d; returns its result (scoreValid tells whether it is one).
    float rootIteration(int d);

    // The full-width node. `remaining` is iterationDepth minus the node's ply; scores are the side to move's.
    float alphaBeta(bool afterNullMove, bool noRepetitionCheck, bool parentInCheck, float castlingBonusAtEntry,
                    int remaining, float beta, float alpha, int depth);
    // The capture search below the horizon. qPly is 0 at its first node and decreases below it.
    float quiesce(int qPly, int remaining, float beta, float alpha);

    // Orders list[0..count-1] for a full-width node; returns a move whose child position the table already
    // shows to refute the node (then the list is left partly scored), else -1.
    Move orderMoves(float beta, int count, int depth, int remaining, int* list);
    // The stored-move stage: the table's first move and, when it differs and fits the board, its second.
    // Returns how many were put in the list; 0 when the first move is not a real move of this position.
    int loadStoredMoves(int* list, Move first, Move second) const;
    // Orders a quiescence list by the capture and promotion terms only.
    void orderCaptures(int count, int remaining, int* list);
    // Order score of one move at a ply (the terms of orderMoves after the table moves).
    float moveOrderScore(Move move, int ply, bool pawnDataValid) const;
    // Key of the position after a move (not a castle, promotion or en-passant capture), without making it.
    uint64_t childKey(Move move) const;

    // Slot of a key in quiesceTable.
    TableEntry& quiesceSlot(uint64_t key) {
        return quiesceTable[static_cast<uint32_t>(key) & (QUIESCE_TABLE_SIZE - 1)];
    }

    // Centipawn text value of a score as the thinking lines print it.
    static int centipawns(float score);

    const Settings& settings;
    Board* board = nullptr;
    Evaluator evaluator;
    std::unique_ptr<Book> book;  // only when useBook is on
    TranspositionTable tt;
    std::unique_ptr<TableEntry[]> quiesceTable;  // QUIESCE_TABLE_SIZE entries, direct-mapped, never cleared
    KillerTable killers;
    HistoryTable history;
    CentreTables centre;

    // One move list and one row of order scores per ply; a node's row is valid only while it runs.
    std::unique_ptr<int[][MOVE_LIST_LENGTH]> moveLists;
    std::unique_ptr<float[][MOVE_LIST_LENGTH]> orderScores;

    int currentMove = NO_MOVE;  // the move most recently chosen for searching by any node
    int iterationDepth = 20;
    int64_t nodeCount = 0;  // 64 bits: a long analysis must not overflow it
    int timeLimit = NO_TIME_LIMIT;
    int64_t startTime = 0;
    float contempt = 0.0f;
    float baseContempt = 0.0f;
    int16_t searchAge = 1;
    bool scoreValid = false;

    // Clock data of the last setTimeControl.
    int myTime = 0;
    int opponentTime = 0;
    int movesPerSession = 0;
    int baseTime = 0;
    int increment = 0;
    bool timedMode = false;

    bool postThinking = true;
    int bestRootMove = 0;  // 0 is no move; not cleared between searches
    int chosenMove = NO_MOVE;
    float rootScore = 0.0f;
    bool playedBookMove = false;
    // The two flags shared with the driver thread (sequentially consistent).
    std::atomic<bool> searchFinished{false};
    std::atomic<bool> stopRequested{false};

    // Milliseconds of a monotonic clock.
    static int64_t now();
    // Time budget of a timed search from the clock data; also sets contempt.
    int timeBudget();

private:
    float drawScore() const;
    bool ownsMove(Move move) const;
    // Plays the move and applies its castling score; returns castlingBonus after it.
    float makeWithCastlingScore(Move move, bool& noRights);
    // After the table moves were searched: regenerates and orders the list, keeps the searched moves first.
    // Returns the refuting move of the ordering or -1; `searched` is the number of moves already searched.
    Move endStoredStage(float beta, int depth, int remaining, int* list, int& count, int searched);
    // Stop test after every child: once a stop is known every node unwinds at once; otherwise the clock and
    // the driver's flag are read when nodeCount has passed the next multiple of STOP_CHECK_INTERVAL.
    // (Testing only when nodeCount is exactly such a multiple skips a multiple whenever a child's subtree
    // jumps over it: up to seven intervals in a row in bench, and moves ran past their limit.)
    bool stopTest() {
        if (aborted) return true;
        if (nodeCount < nextStopCheck) return false;
        nextStopCheck = (nodeCount / STOP_CHECK_INTERVAL + 1) * STOP_CHECK_INTERVAL;
        return stopNow();
    }
    bool stopNow();
    void printLine(const char* text) const;
    // Writes "score time nodes" of a thinking line into out; returns the characters written.
    int lineStatistics(char* out, int size, float score) const;
    void printIterationLine(int depth, float score);

    // First generated root move, the fallback when no move was found.
    int firstRootMove = NO_MOVE;
    // Set by the stop test of this search thread: the values now unwinding are no results.
    bool aborted = false;
    int64_t nextStopCheck = STOP_CHECK_INTERVAL;  // node count at which stopTest next reads the clock
};
