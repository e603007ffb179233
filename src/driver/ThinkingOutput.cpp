/*
 * Builds each xboard thinking line in a fixed stack buffer and hands the finished line to the
 * shared writer. Both progress callbacks begin with the same statistics prefix and print only
 * while posting or analysing; the time-limit line is printed always.
 */
#include "driver/ThinkingOutput.h"

#include <cstdio>
#include <string>

#include "board/MoveText.h"

namespace {
constexpr int LINE_BUFFER = 2048;  // 80 moves of at most 8 characters plus the statistics
constexpr int LONGEST_MOVE_TEXT = 16;

// snprintf returns a negative number on error and the full, uncut length when it truncates; this
// turns both into what the buffer really holds, e.g. n 15 with size 10 gives 9.
int clampWritten(int n, int size) { return n < 0 ? 0 : (n < size ? n : size - 1); }
}  // namespace

int ThinkingOutput::statistics(char* line, int size, const SearchProgress& p) const {
    int cp = centipawns(p.score);
    if (valuesAbsolute && !p.whiteAtRoot) cp = -cp;
    // Milliseconds to hundredths: 1234 ms prints as 123.
    const long long hundredths = static_cast<long long>(p.elapsedMs / 10);
    const long long nodes = static_cast<long long>(p.nodes);
    return clampWritten(
        std::snprintf(line, static_cast<size_t>(size), "%d %d %lld %lld ", p.depth, cp, hundredths, nodes), size);
}

void ThinkingOutput::iterationEnded(const SearchProgress& progress, const Move* pv, int pvLength) {
    if (!post && !analysing) return;
    char line[LINE_BUFFER];
    int n = statistics(line, LINE_BUFFER, progress);
    // Adds moves only while a whole move text still fits, so a long variation is cut short rather
    // than overrun.
    for (int k = 0; k < pvLength && n < LINE_BUFFER - LONGEST_MOVE_TEXT; k++) {
        const std::string text = moveToText(pv[k]);  // short enough to stay in the string's own buffer
        n += clampWritten(std::snprintf(line + n, static_cast<size_t>(LINE_BUFFER - n), "%s ", text.c_str()),
                          LINE_BUFFER - n);
    }
    emit(line, n);
}

void ThinkingOutput::newBestMove(const SearchProgress& progress, Move move, int index, int count) {
    if (!post && !analysing) return;
    char line[LINE_BUFFER];
    int n = statistics(line, LINE_BUFFER, progress);
    const std::string text = moveToText(move);
    n += clampWritten(
        std::snprintf(line + n, static_cast<size_t>(LINE_BUFFER - n), "%s   (%d/%d)", text.c_str(), index + 1, count),
        LINE_BUFFER - n);
    emit(line, n);
}

void ThinkingOutput::timeLimitChanged(int newLimitMs) {
    char line[32];
    const int n = std::snprintf(line, sizeof line, " new=%d", newLimitMs);
    emit(line, clampWritten(n, static_cast<int>(sizeof line)));
}
