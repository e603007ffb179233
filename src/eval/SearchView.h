#pragma once

#include "board/Types.h"

// The slice of search state that the evaluation reads (and that the weights file sets).
// The Search derives from it, so these are the Search's own fields; the Evaluator sees only this slice,
// which lets the evaluation be built and tested without a search.
struct SearchView {
    Colour rootSide = WHITE;      // side to move at the root of the running search
    float castlingBonus = 0.0f;   // White-positive castling score of the searched line
    int qNodeCount = 0;           // quiescence nodes of the running search
    int weightsFileIndex = -1;    // -1: no weights file is read
    float futilityMargin = 3.5f;  // search margins that a weights file may set
    float qLowMargin = 2.0f;
    float qHighMargin = 3.5f;
};
