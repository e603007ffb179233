#pragma once

#include <cstdint>

#include "board/Types.h"
#include "common/Messages.h"

// The slice of search state that the evaluation reads (and that the weights file sets).
// The search's Worker derives from it, so these are the worker's own fields; the Evaluator sees only this slice,
// which lets the evaluation be built and tested without a search.
struct SearchView {
    Colour rootSide = WHITE;      // side to move at the root of the running search
    float castlingBonus = 0.0f;   // White-positive castling score of the searched line
    int64_t qNodeCount = 0;       // quiescence nodes of the running search (64 bits: analysis runs for hours)
    int weightsFileIndex = -1;    // -1: no weights file is read
    float futilityMargin = 3.5f;  // search margins that a weights file may set
    float qLowMargin = 2.0f;
    float qHighMargin = 3.5f;
    const MessageSink* messages = nullptr;  // the weights file's outcome line; none: standard output
};
