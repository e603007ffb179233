/*
 * Opens the opening book a name points to and exposes the engine's own two-file format through the
 * Book interface, handing other files to PolyglotBook. findBook tries the name as given, then an
 * installed copy, and openBook falls back to an own book of that name when nothing is found.
 * coordinateText writes moves as from and to squares with an optional promotion letter.
 */
#include "book/Book.h"

#include "board/Board.h"
#include "book/OpeningBook.h"
#include "book/PolyglotBook.h"
#include "common/InstalledFiles.h"

namespace {

// Grid row 2 is rank 1 and col 2 is file a: (5, 6) gives "e4".
std::string squareText(int row, int col) {
    return {static_cast<char>('a' + col - 2), static_cast<char>('1' + row - 2)};
}

// The engine's own two-file book, keyed by the board's own position key.
class OwnBook : public Book {
public:
    explicit OwnBook(const std::string& base) : baseName(base), book(base) {}

    Move pickMove(Board& board) override {
        const Move m = book.lookup(board.currentKey());
        // A stored move is returned only when isPlausibleMove finds the pieces standing as it
        // names; otherwise NO_MOVE.
        return m != NO_MOVE && board.isPlausibleMove(m) ? m : NO_MOVE;
    }

    // Every stored entry is listed with its text and weight; one that does not fit the board keeps
    // its text but carries NO_MOVE.
    std::vector<BookListing> list(Board& board) override {
        std::vector<BookListing> listing;
        for (const StoredBookMove& s : book.movesOf(board.currentKey()))
            listing.push_back({coordinateText(s.move), board.isPlausibleMove(s.move) ? s.move : NO_MOVE,
                               OpeningBook::moveWeight(s.wins, s.losses),
                               "wins " + std::to_string(s.wins) + " losses " + std::to_string(s.losses)});
        return listing;
    }

    std::string description() const override { return "own book " + baseName; }

private:
    std::string baseName;
    OpeningBook book;
};

}  // namespace

std::string coordinateText(Move move) {
    std::string text = squareText(moveFromRow(move), moveFromCol(move)) + squareText(moveToRow(move), moveToCol(move));
    // A piece code shifted right by one is its type; no promotion (0) gives type 0 and no letter.
    // Example: a white queen, code 10, is type 5 and adds 'q'.
    const int promotedType = movePromotion(move) >> 1;  // knight 2 .. queen 5
    if (promotedType >= 2 && promotedType <= 5) text += "nbrq"[promotedType - 2];
    return text;
}

std::unique_ptr<Book> findBook(const std::string& name) {
    // Search order: NAME.idx, then NAME itself, then installed copies of NAME.idx and of NAME.
    if (installed::fileExists(name + ".idx")) return std::make_unique<OwnBook>(name);
    if (installed::fileExists(name)) {
        // NAME.bin beside NAME.idx is half of our own book, not a Polyglot book.
        const std::string suffix = ".bin";
        // Strictly longer than ".bin", so a bare ".bin" is never cut to an empty base.
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            const std::string base = name.substr(0, name.size() - suffix.size());
            if (installed::fileExists(base + ".idx")) return std::make_unique<OwnBook>(base);
        }
        return std::make_unique<PolyglotBook>(name);
    }
    const std::string installedIndex = installed::installedCopy(name + ".idx");
    // Dropping the four characters of ".idx" leaves the base name OwnBook expects.
    if (!installedIndex.empty()) return std::make_unique<OwnBook>(installedIndex.substr(0, installedIndex.size() - 4));
    const std::string installedBook = installed::installedCopy(name);
    if (!installedBook.empty()) return std::make_unique<PolyglotBook>(installedBook);
    return nullptr;
}

std::unique_ptr<Book> openBook(const std::string& name) {
    std::unique_ptr<Book> book = findBook(name);
    // Never null: with no file found, an own book of the given name is still built.
    return book ? std::move(book) : std::make_unique<OwnBook>(name);
}
