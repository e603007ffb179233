#pragma once

#include <cstdint>
#include <string>

// What a conversion did, for the tool's summary.
struct ConversionReport {
    int64_t positionsInBook = 0;   // index records of the own book
    int64_t positionsReached = 0;  // of those, reached from the start position through positions in the book
    int64_t entriesWritten = 0;
    int64_t movesNotFitting = 0;  // stored moves that are not legal where their key led (key collisions)
    int64_t movesOfNoWeight = 0;  // moves the own book would never choose, left out
};

// Writes the own book `ownBase` (.idx and .bin) as the Polyglot book `outPath`. The own book stores keys, not
// positions, so its positions are found by playing every legal move from the start position and on from each
// position that the book holds; positions reached only through positions it does not hold (games set up from
// FEN, or transpositions through a gap) are not converted. Weights are the own book's, scaled down within a
// position when they exceed 16 bits. Throws std::runtime_error when the book cannot be read or the output
// cannot be written; the output is then left as it was.
ConversionReport convertToPolyglot(const std::string& ownBase, const std::string& outPath);
