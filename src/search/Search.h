#pragma once

#include <atomic>

#include "board/Board.h"
#include "driver/Settings.h"
#include "eval/SearchView.h"

// The one search of the engine. The driver sets `board`, `iterationDepth`, attaches the evaluator,
// calls setTimeControl and runs think() on a thread of its own; afterwards it reads chosenMove and rootScore.
class Search : public SearchView {
public:
    explicit Search(const Settings& settings);
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

    void setTimeControl(int myTime, int opponentTime, int movesPerSession, int baseTime, int increment);
    void think();

    const Settings& settings;
    Board* board = nullptr;
    int iterationDepth = 20;
    bool postThinking = true;
    int chosenMove = -1;
    float rootScore = 0.0f;
    // The two flags shared with the driver thread.
    std::atomic<bool> searchFinished{false};
    std::atomic<bool> stopRequested{false};
};
