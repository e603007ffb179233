#pragma once

#include <atomic>
#include <ostream>

#include "board/Move.h"
#include "driver/LineWriter.h"
#include "search/SearchReport.h"

// The xboard driver's view of a running search: thinking lines
//   "DEPTH SCORE TIME NODES PV"          at the end of each iteration, and
//   "DEPTH SCORE TIME NODES MOVE   (i/n)" when another root move becomes best,
// with the score in centipawns and the time in hundredths of a second, while `post` is on; and the line
// " new=LIMIT" whenever the search cuts its time limit, posting or not. Lines are written whole and flushed.
// Formatting uses a fixed buffer: the search thread allocates nothing. The driver writes its own lines through
// `writer` too, so lines of the two threads never mix.
class ThinkingOutput : public SearchReporter {
public:
    explicit ThinkingOutput(std::ostream& out) : writer(out) {}

    LineWriter writer;

    // Read by the search thread, switched by the driver at any time.
    std::atomic<bool> post{true};
    // Scores from White's view rather than the side to move's (the valuesAbsolute setting).
    std::atomic<bool> valuesAbsolute{false};
    // Analysis prints thinking lines whatever `post` says.
    std::atomic<bool> analysing{false};

    void iterationEnded(const SearchProgress& progress, const Move* pv, int pvLength) override;
    void newBestMove(const SearchProgress& progress, Move move, int index, int count) override;
    void timeLimitChanged(int newLimitMs) override;

private:
    // Writes "DEPTH SCORE TIME NODES " into line; returns the characters written.
    int statistics(char* line, int size, const SearchProgress& progress) const;
    void emit(const char* line, int length) { writer.write(line, static_cast<size_t>(length)); }
};
