#pragma once

#include <ostream>

#include "common/Settings.h"
#include "search/SearchReport.h"

// The xboard driver's view of a running search: thinking lines
//   "DEPTH SCORE TIME NODES PV"          at the end of each iteration, and
//   "DEPTH SCORE TIME NODES MOVE   (i/n)" when another root move becomes best,
// with the score in centipawns and the time in hundredths of a second, while `post` is on; and the line
// " new=LIMIT" whenever the search cuts its time limit, posting or not. Lines are written whole and flushed.
// Formatting uses a fixed buffer: the search thread allocates nothing.
class ThinkingOutput : public SearchReporter {
public:
    ThinkingOutput(std::ostream& out, const Settings& settings) : out(out), settings(settings) {}

    bool post = true;

    void iterationEnded(const SearchProgress& progress, const Move* pv, int pvLength) override;
    void newBestMove(const SearchProgress& progress, Move move, int index, int count) override;
    void timeLimitChanged(int newLimitMs) override;

private:
    // Writes "DEPTH SCORE TIME NODES " into line; returns the characters written.
    int statistics(char* line, int size, const SearchProgress& progress) const;
    void emit(const char* line, int length);

    std::ostream& out;
    const Settings& settings;
};
