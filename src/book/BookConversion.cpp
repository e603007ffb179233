/*
 * Converts the own book to a Polyglot book by a depth-first walk from the start position. `Walk`
 * shares one board, the book, the report, the collected entries and the set of keys already seen.
 * `visit` turns the book's moves for the board's current position into entries, then makes each
 * legal move, recurses and unmakes it, so the board is back where it was when a call returns.
 * `convertToPolyglot` checks that both book files exist, runs one walk and hands every entry to
 * `writePolyglotBook`.
 */
#include "book/BookConversion.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "board/Board.h"
#include "book/OpeningBook.h"
#include "book/PolyglotBook.h"
#include "common/InstalledFiles.h"

namespace {

// The largest weight a Polyglot entry can hold, the top of its 16-bit field.
constexpr int64_t POLYGLOT_MAX_WEIGHT = 65535;

struct Walk {
    OpeningBook& book;
    Board& board;
    ConversionReport& report;
    std::vector<PolyglotEntry> entries;
    // Keys of every position examined, in book or not, so a transposition or a repetition is
    // walked only once.
    std::unordered_set<uint64_t> visited;

    void visit() {
        // The key is marked before the book is asked, so a position out of book is not looked up
        // again when it is reached another way.
        if (!visited.insert(board.currentKey()).second) return;
        const std::vector<StoredBookMove> stored = book.movesOf(board.currentKey());
        if (stored.empty()) return;
        ++report.positionsReached;
        const uint64_t key = polyglotKey(board);

        std::vector<std::pair<Move, int64_t>> moves;
        int64_t heaviest = 0;
        for (const StoredBookMove& s : stored) {
            const Move m = board.legalMove(s.move);
            if (m == NO_MOVE) {
                ++report.movesNotFitting;
                continue;
            }
            // A move whose weight is zero or less is one the own book would never choose, so it is
            // counted and left out.
            const int64_t weight = OpeningBook::moveWeight(s.wins, s.losses);
            if (weight <= 0) {
                ++report.movesOfNoWeight;
                continue;
            }
            moves.emplace_back(m, weight);
            heaviest = std::max(heaviest, weight);
        }
        for (const auto& [move, weight] : moves) {
            // Scaled proportionally; a move the own book can play stays playable.
            const int64_t scaled =
                heaviest > POLYGLOT_MAX_WEIGHT ? std::max<int64_t>(1, weight * POLYGLOT_MAX_WEIGHT / heaviest) : weight;
            entries.push_back({key, toPolyglotMove(move), static_cast<uint16_t>(scaled), 0});
        }
        // Every legal move, not only the book's: the book also answers the opponent's moves that it would
        // not play itself. A position out of book ends the line.
        int list[MAX_MOVES];
        const int count = board.generateMoves(list, MAX_MOVES);
        std::vector<Move> next(list, list + count);
        for (const Move m : next) {
            // This returns from the whole position, not just one move: its remaining moves are not
            // tried once the next ply would reach MAX_PLY.
            if (board.ply + 1 >= MAX_PLY) return;
            board.makeMove(m);
            visit();
            board.unmakeMove();
        }
    }
};

}  // namespace

ConversionReport convertToPolyglot(const std::string& ownBase, const std::string& outPath) {
    for (const char* suffix : {".idx", ".bin"})
        if (!installed::fileExists(ownBase + suffix)) throw std::runtime_error("no book file " + ownBase + suffix);
    OpeningBook book(ownBase);
    ConversionReport report;
    report.positionsInBook = book.positionCount();
    auto board = std::make_unique<Board>();
    Walk walk{book, *board, report, {}, {}};
    walk.visit();
    report.entriesWritten = static_cast<int64_t>(walk.entries.size());
    writePolyglotBook(outPath, std::move(walk.entries));
    return report;
}
