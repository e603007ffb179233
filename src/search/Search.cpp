#include "search/Search.h"

#include <chrono>
#include <cstdio>

#include "eval/FloatToInt.h"

Search::Search(const Settings& s)
    : settings(s),
      tt(s.hashsize),
      quiesceTable(new TableEntry[QUIESCE_TABLE_SIZE]),
      moveLists(new int[MAX_SEARCH_PLY][MOVE_LIST_LENGTH]),
      orderScores(new float[MAX_SEARCH_PLY][MOVE_LIST_LENGTH]) {
    contempt = baseContempt = s.contempt;
    postThinking = s.postThinking;
    if (s.useBook) book = openBook(s.bookFile);
    // The rook and queen centralisation tables (`centre`) are filled always, whether or not the book is
    // used: without them two ordering terms would silently vanish when the book is switched off.
    for (int p = 0; p < MAX_SEARCH_PLY; p++) {
        for (int i = 0; i < MOVE_LIST_LENGTH; i++) {
            moveLists[p][i] = NO_MOVE;
            orderScores[p][i] = 0.0f;
        }
    }
}

int64_t Search::now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void Search::setTimeControl(int mine, int opponent, int perSession, int base, int inc) {
    myTime = mine;
    opponentTime = opponent;
    movesPerSession = perSession;
    baseTime = base;
    increment = inc;
    timedMode = true;
}

int Search::timeBudget() {
    const Board& b = *board;
    // Step 1. Contempt: in sudden death a short opponent clock makes a draw less welcome.
    if (increment == 0 && movesPerSession == 0) {
        if (opponentTime < 10000) {
            contempt = baseContempt * 4.0f;
        } else if (opponentTime < 20000) {
            contempt = baseContempt * 2.0f;
        } else {
            contempt = baseContempt;
        }
    }
    if (opponentTime > 20000 && b.whiteMaterial + b.blackMaterial < 14.0f) contempt = baseContempt / 2.0f;

    // Step 2. Budget in integer milliseconds.
    int t;
    if (movesPerSession > 0) {
        const int m = movesPerSession;
        const int p = b.whiteToMove ? b.ply : b.ply - 1;
        const int played = (p % (2 * m)) / 2;
        const int left = m + 1 - played;
        const int surplus = myTime - (baseTime / m) * left;
        t = (baseTime > myTime ? baseTime : myTime) / m + surplus / (left > 2 ? left : 2);
    } else if (b.ply < 20) {
        t = myTime / 60;
    } else if (b.ply < 30) {
        t = myTime / 50;
    } else if (b.ply < 40) {
        t = myTime / 40;
    } else {
        t = myTime / 35;
    }
    if (increment > 0 && myTime > increment + 20000) t += (increment / 3) * 2;
    // A lost-looking position with the opponent short of time: move fast and let the clock decide.
    if (increment == 0 && opponentTime < 10000 && rootScore < -5.0f) t = t / 4;
    if (myTime - opponentTime > 0 && opponentTime > 60000) t += (myTime - opponentTime) / 12;
    return t;
}

void Search::think() {
    stopRequested = false;
    if (!timedMode) {
        searchRoot(NO_TIME_LIMIT, iterationDepth, *board);
        return;
    }
    const int t = timeBudget();
    timeLimit = t;
    searchRoot(t, LAST_SEARCH_PLY, *board);
}

int Search::centipawns(float v) {
    if (v > -100.0f && v < 100.0f) return truncateToInt(v * 100.0f);
    // 100.0 itself is a win too: the sign must not flip at the boundary.
    return v >= 100.0f ? 99999 : -99999;
}

void Search::printLine(const char* text) const {
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int Search::lineStatistics(char* out, int size, float score) const {
    int cp = centipawns(score);
    if (settings.valuesAbsolute && rootSide == Side::Black) cp = -cp;
    const long long hundredths = static_cast<long long>((now() - startTime) / 10);
    const long long nodes = static_cast<long long>(nodeCount) + qNodeCount;
    const int n = std::snprintf(out, static_cast<size_t>(size), "%d %lld %lld ", cp, hundredths, nodes);
    return n < 0 ? 0 : (n < size ? n : size - 1);
}
