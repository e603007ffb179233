#pragma once

#include <memory>
#include <string>
#include <vector>

#include "board/Move.h"

class Board;

// One stored move of a position, as `tolvar-tool book show` lists it.
struct BookListing {
    std::string stored;  // the move as the file has it, in coordinates (a Polyglot castling reads e1h1)
    Move move;           // the legal move it names in this position, or NO_MOVE
    int weight;          // what the random choice weighs it by
    std::string counts;  // the file's own figures, e.g. "wins 30 losses 10"
};

// An opening book as the search and the tools use it, whatever its file format.
class Book {
public:
    virtual ~Book() = default;
    // A move for the board's position drawn by the stored weights, or NO_MOVE when the book has none that
    // is legal there. Failures are reported on the error output and also answer NO_MOVE.
    virtual Move pickMove(Board& board) = 0;
    // Every stored move of the board's position, in file order.
    virtual std::vector<BookListing> list(Board& board) = 0;
    // "own book NAME" or "Polyglot book NAME": which reader was chosen and for which file.
    virtual std::string description() const = 0;
};

// A move as coordinates, the king's own squares for castling and a lower-case promotion letter (e1g1, e7e8q).
std::string coordinateText(Move move);

// Finds the book that the setting bookFile names, or answers null when there is no such file. When NAME.idx exists the
// engine's own two-file book NAME is read; else, when a file called exactly NAME exists, it is read as a Polyglot book.
// Both are looked for in the working folder first and then, for a relative name, in the installed data folder. A NAME
// ending in .bin beside a NAME.idx is half of an own book and opens that book.
std::unique_ptr<Book> findBook(const std::string& name);

// The book for play: findBook's, or when there is none the own book NAME, whose reader then reports what is
// missing.
std::unique_ptr<Book> openBook(const std::string& name);
