// Our own two-file book: the input is a big-endian 16-bit length, that many bytes of the .idx file, and the rest
// the .bin file. Every position the index names is looked up, a game is played from the book for as long as it
// has legal moves, and the book is converted to a Polyglot book and read back.
#include <algorithm>

#include "FuzzSupport.h"
#include "book/Book.h"
#include "book/BookConversion.h"
#include "book/OpeningBook.h"
#include "book/PolyglotBook.h"

namespace {

constexpr int PROBED_POSITIONS = 64;
constexpr int PLAYED_PLIES = 24;

uint64_t bigEndian(const std::string& bytes, size_t at, int size) {
    uint64_t value = 0;
    for (int i = 0; i < size; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The legal move equal to `move` (check bit aside), or NO_MOVE.
Move legalMove(Board& board, Move move) {
    int list[MAX_MOVES];
    const int count = board.generateMoves(list, MAX_MOVES);
    for (int i = 0; i < count; ++i)
        if ((list[i] & ~MOVE_CHECK_BIT) == (move & ~MOVE_CHECK_BIT)) return list[i];
    return NO_MOVE;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input = fuzz::text(data, size);
    const size_t indexLength = size < 2 ? 0 : std::min<size_t>(bigEndian(input, 0, 2), size - 2);
    const std::string index = size < 2 ? "" : input.substr(2, indexLength);
    const std::string moves = size < 2 ? "" : input.substr(2 + indexLength);
    const std::string base = fuzz::scratchFile("own");
    fuzz::writeFile(base + ".idx", index);
    fuzz::writeFile(base + ".bin", moves);
    auto board = std::make_unique<Board>();

    // Step 1. The reader itself: every position of the index, and its stored moves checked on a board.
    {
        OpeningBook book(base);
        fuzz::check(book.positionCount() == static_cast<int64_t>(index.size() / BOOK_INDEX_RECORD_SIZE),
                    "positionCount does not count the index records");
        for (size_t at = 0; at + BOOK_INDEX_RECORD_SIZE <= index.size() && at < PROBED_POSITIONS * 13u; at += 13) {
            const uint64_t key = bigEndian(index, at, 8);
            book.lookup(key);
            book.lookup(key + 1);
            for (const StoredBookMove& stored : book.movesOf(key)) {
                board->isPlausibleMove(stored.move);
                coordinateText(stored.move);
                OpeningBook::moveWeight(stored.wins, stored.losses);
            }
        }
    }

    // Step 2. Play from the book as the engine would: a move it hands out is plausible. The game goes on with the
    // first listed move that is legal, not the drawn one, so that an input always plays the same game.
    {
        const std::unique_ptr<Book> book = findBook(base);
        fuzz::check(book != nullptr, "findBook does not find the book");
        for (int ply = 0; ply < PLAYED_PLIES; ++ply) {
            const Move drawn = book->pickMove(*board);
            fuzz::check(drawn == NO_MOVE || board->isPlausibleMove(drawn),
                        "the book hands out an implausible move:", coordinateText(drawn));
            Move next = NO_MOVE;
            for (const BookListing& listing : book->list(*board)) {
                fuzz::check(listing.move == NO_MOVE || board->isPlausibleMove(listing.move),
                            "a listed move is not plausible:", listing.stored);
                if (next == NO_MOVE && listing.move != NO_MOVE) next = legalMove(*board, listing.move);
            }
            if (next == NO_MOVE) break;
            board->makeMove(next);
        }
    }

    // Step 3. The conversion to a Polyglot book: every entry written is read back, and the start position has the
    // same legal moves of positive weight in both books.
    const std::string converted = fuzz::scratchFile("converted.bin");
    const ConversionReport report = convertToPolyglot(base, converted);
    PolyglotBook polyglot(converted);
    fuzz::check(polyglot.entryCount() == report.entriesWritten, "the converted book lost entries");
    board->resetToInitial();
    std::vector<std::string> own, written;
    for (const BookListing& listing : findBook(base)->list(*board))
        if (listing.move != NO_MOVE && listing.weight > 0 && legalMove(*board, listing.move) != NO_MOVE)
            own.push_back(moveToCoordinates(listing.move));
    for (const BookListing& listing : polyglot.list(*board))
        if (listing.move != NO_MOVE) written.push_back(moveToCoordinates(listing.move));
    std::sort(own.begin(), own.end());
    std::sort(written.begin(), written.end());
    fuzz::check(own == written, "the converted book has other moves for the start position");
    return 0;
}
