#pragma once

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "board/Move.h"

class Board;
class Evaluator;
class EvalHistogram;

// One move played from one position, with the games its side went on to win and to lose.
struct BookMoveStats {
    Move move;
    int16_t wins;
    int16_t losses;
};

// The filter and acceptance parameters asked on the console, in the order of the prompts.
struct BookParameters {
    float evalThreshold = 0.0f;   // pawns: the winner to move and evaluated below this is a failure
    float maxFailureRate = 0.0f;  // percent: games with a higher failure rate are rejected
    float minScore = 0.0f;        // percent: moves with a lower score are not written
    float minWins = 0.0f;         // moves with fewer wins are not written
    int minLength = 0;            // plies: shorter games are rejected, at least this many are recorded
    int maxLength = 0;            // plies: at most this many are examined and recorded
};

// How the builder may use the machine; none of it changes the book or the report.
struct BookBuildOptions {
    size_t memoryBudget = size_t{64} << 20;  // bytes for collected moves; beyond it they go to temporary files
    int threads = 0;                         // threads replaying games; 0 for one per processor
    std::ostream* progress = nullptr;        // a terminal to show the progress line on, or none
    size_t progressColumns = 0;              // that terminal's width; 0 when unknown
    // `out` shows on the progress line's terminal too: the parsed-games count is shown on the progress line,
    // and `out` gets it once, as its final value, instead of rewriting it in place under the line.
    bool countOnProgressLine = false;
};

// The width in columns of the terminal open on `fd`; 0 when it is none or does not tell.
size_t terminalColumns(int fd);

// Turns a file of PGN games into an opening book (see OpeningBook.h for the files). Asks the six
// parameters on `answers`, reads the games (plain, .gz or .zst), keeps the decisive games whose winner the evaluation
// never judged much worse too often, records the opening plies of each, reports and writes the book.
class BookBuilder {
public:
    explicit BookBuilder(std::istream& answers = std::cin, std::ostream& out = std::cout, std::ostream& err = std::cerr,
                         const BookBuildOptions& options = {});
    ~BookBuilder();
    BookBuilder(const BookBuilder&) = delete;
    BookBuilder& operator=(const BookBuilder&) = delete;

    // Runs the whole dialogue; returns the process exit status (0 when a book was written).
    int run(const std::string& gamesFile, const std::string& bookBase);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
