#pragma once

#include <iostream>
#include <memory>
#include <string>

#include "book/BookBuilder.h"

// The book builder as it was before it streamed: every game read in one thread, every position kept
// in one map, both files written at the end. The streaming builder must give the same files and report;
// this copy stays unchanged as its reference.
//
// Turns a file of PGN games into an opening book (see OpeningBook.h for the files). Asks the six
// parameters on `answers`, reads the games, keeps the decisive games whose winner the evaluation
// never judged much worse too often, records the opening plies of each, reports and writes the book.
class ReferenceBookBuilder {
public:
    explicit ReferenceBookBuilder(std::istream& answers = std::cin, std::ostream& out = std::cout,
                                  std::ostream& err = std::cerr);
    ~ReferenceBookBuilder();
    ReferenceBookBuilder(const ReferenceBookBuilder&) = delete;
    ReferenceBookBuilder& operator=(const ReferenceBookBuilder&) = delete;

    // Runs the whole dialogue; returns the process exit status (0 when a book was written).
    int run(const std::string& gamesFile, const std::string& bookBase);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
