#pragma once

#include <cstring>
#include <ostream>
#include <string>

#include "board/Board.h"
#include "driver/LineWriter.h"
#include "search/SearchConstants.h"
#include "search/SearchReport.h"

// Coordinate text of a move as UCI writes it: from and to squares, castling as the king's move (e1g1), a
// promotion with its lower-case letter (e7e8q). Writes at most 5 characters and a terminating zero into
// `text`; no move gives "0000".
void uciMoveText(Move move, char (&text)[6]);

// How a score is shown: centipawns, or a mate in `mateMoves` moves (positive for the side to move).
struct UciScore {
    bool isMate = false;
    int value = 0;  // centipawns, or moves to mate
};

// The search's scores carry no mate distance: a mate is +-MATE_SCORE. The distance is read off the principal
// variation: `matePlies` is the number of plies along it to the checkmate (the front end finds it, see
// UciOutput), 0 when the line shows none. P plies are a mate in (P + 1) / 2 moves for the side to move and
// -P / 2 against it; a mate score whose line shows no mate stays cp +-99999 rather than a guessed count.
UciScore uciScore(float score, int matePlies);

// The UCI front end's view of a running search, and the one writer of its output: the command thread and
// the search thread both print through `line`, which writes a whole line under a lock and flushes it. Search
// reports become one line per iteration,
//   info depth D seldepth S score cp X|mate N nodes N nps N time MS hashfull H pv M1 M2 ...
// formatted in a fixed buffer: the search thread allocates nothing.
class UciOutput : public SearchReporter {
public:
    explicit UciOutput(std::ostream& out) : writer(out) {}
    UciOutput(const UciOutput&) = delete;
    UciOutput& operator=(const UciOutput&) = delete;

    void line(const char* text, int length) { writer.write(text, static_cast<size_t>(length)); }
    void line(const char* text) { writer.write(text, std::strlen(text)); }
    void line(const std::string& text) { writer.write(text); }
    // A line could not be written: the interface has gone.
    bool closed() const { return writer.closed(); }

    LineWriter writer;

    void iterationEnded(const SearchProgress& progress, const Move* pv, int pvLength) override;
    void newBestMove(const SearchProgress&, Move, int, int) override {}
    void timeLimitChanged(int) override {}
    // "info depth D currmove M currmovenumber N" and "info nodes N nps N hashfull H time T".
    void rootMoveStarted(const SearchProgress& progress, Move move, int number) override;
    void stillSearching(const SearchProgress& progress) override;

private:
    // Plies to the checkmate along the variation, played on the root position `b` and taken back, or 0. A line
    // cut short by the table may end before the mating move, so wherever the winner is to move along it, a move
    // that mates at once ends the line there.
    int matePlies(Board& b, const Move* pv, int pvLength, bool rootSideWins);
    bool mates(Board& b, Move move);

    int candidates[MAX_MOVES];
    int replies[MAX_MOVES];
};
