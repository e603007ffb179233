#include "search/Search.h"

// Placeholder until the real search lands: no move is chosen, so the driver plays the first legal move.
Search::Search(const Settings& s) : settings(s), postThinking(s.postThinking) {}

void Search::setTimeControl(int, int, int, int, int) {}

void Search::think() {
    stopRequested = false;
    chosenMove = -1;
    searchFinished = true;
}
