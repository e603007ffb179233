// tolvar-tool book show [--fen "FEN"] [MOVE ...] BOOK   a position's book moves, weights and counts
// tolvar-tool book convert BOOK OUT.bin                our own book written as a Polyglot book
#include "book/Book.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "Commands.h"
#include "Position.h"
#include "board/Board.h"
#include "book/BookConversion.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: tolvar-tool book show [--fen \"FEN\"] [MOVE ...] BOOK\n"
                 "       tolvar-tool book convert BOOK OUT.bin\n");
    return 2;
}

// argv[0] is "show" and the last argument is the book, so setUpPosition reads the position from
// index 1 with argc - 1, which leaves the book name out.
int show(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string name = argv[argc - 1];
    auto board = std::make_unique<Board>();
    if (!setUpPosition(*board, "book show", argc - 1, argv, 1)) return 2;
    const std::unique_ptr<Book> book = findBook(name);
    if (!book) {
        std::fprintf(stderr, "book show: no book '%s': neither %s.idx nor a file %s\n", name.c_str(), name.c_str(),
                     name.c_str());
        return 2;
    }
    const std::vector<BookListing> listing = book->list(*board);
    std::printf("%s\n%s\n", book->description().c_str(), board->toFen().c_str());
    // Only moves legal here count toward the total, so the shares of legal moves add up to 100%:
    // weights 30 and 10 with an illegal 5 give 75.0% and 25.0%.
    int64_t total = 0;
    for (const BookListing& l : listing)
        if (l.move != NO_MOVE) total += l.weight;
    for (const BookListing& l : listing) {
        std::printf("%-6s weight %6d", l.stored.c_str(), l.weight);
        // Stored moves that are not legal in this position show no share; a legal total of 0, when
        // every legal move weighs 0, prints 0.0% instead of dividing by zero.
        if (l.move == NO_MOVE)
            std::printf("          %s  (not legal here, never played)\n", l.counts.c_str());
        else
            std::printf(" %6.1f%%  %s\n", total > 0 ? 100.0 * l.weight / static_cast<double>(total) : 0.0,
                        l.counts.c_str());
    }
    if (listing.empty()) std::printf("no book moves\n");
    return 0;
}

int convert(int argc, char** argv) {
    // After the shift argv[0] is "convert", so exactly BOOK and OUT.bin must follow it.
    if (argc != 3) return usage();
    // Conversion failures arrive as exceptions and end with status 1, apart from the status 2 of
    // usage errors.
    try {
        const ConversionReport r = convertToPolyglot(argv[1], argv[2]);
        std::printf("%lld of %lld positions reached from the start position; %lld entries written to %s\n",
                    static_cast<long long>(r.positionsReached), static_cast<long long>(r.positionsInBook),
                    static_cast<long long>(r.entriesWritten), argv[2]);
        if (r.movesOfNoWeight > 0)
            std::printf("%lld moves of weight 0 left out\n", static_cast<long long>(r.movesOfNoWeight));
        if (r.movesNotFitting > 0)
            std::printf("%lld stored moves that are not legal in their position left out\n",
                        static_cast<long long>(r.movesNotFitting));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "book convert: %s\n", e.what());
        return 1;
    }
    return 0;
}

}  // namespace

int runBook(int argc, char** argv) {
    // Each subcommand sees its own name as argv[0], just as runBook sees "book".
    if (argc >= 2 && std::strcmp(argv[1], "show") == 0) return show(argc - 1, argv + 1);
    if (argc >= 2 && std::strcmp(argv[1], "convert") == 0) return convert(argc - 1, argv + 1);
    return usage();
}
