// A Polyglot book file: every position it names is looked up, and a game is played from the book for as long as
// it has moves.
#include "FuzzSupport.h"
#include "book/PolyglotBook.h"

namespace {

constexpr int PROBED_POSITIONS = 64;
constexpr int PLAYED_PLIES = 24;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input = fuzz::text(data, size);
    const std::string path = fuzz::scratchFile("polyglot.bin");
    fuzz::writeFile(path, input);
    auto board = std::make_unique<Board>();
    PolyglotBook book(path);
    fuzz::check(book.entryCount() == static_cast<int64_t>(size / POLYGLOT_RECORD_SIZE), "entryCount is wrong");

    // Step 1. Every key of the file, and its moves read on the start position.
    for (size_t at = 0; at + POLYGLOT_RECORD_SIZE <= size && at < PROBED_POSITIONS * 16u; at += POLYGLOT_RECORD_SIZE) {
        uint64_t key = 0;
        for (size_t i = 0; i < 8; ++i) key = (key << 8) | data[at + i];
        for (const PolyglotEntry& entry : book.entriesOf(key)) {
            fuzz::check(entry.key == key, "entriesOf returns another key");
            polyglotMoveText(entry.move);
            fromPolyglotMove(*board, entry.move);
        }
    }

    // Step 2. Play from the book: every move it hands out is a legal move of the position. The game goes on with
    // the first listed legal move, not the drawn one, so that an input always plays the same game.
    int list[MAX_MOVES];
    for (int ply = 0; ply < PLAYED_PLIES; ++ply) {
        const int count = board->generateMoves(list, MAX_MOVES);
        const auto isLegal = [&](Move m) {
            for (int i = 0; i < count; ++i)
                if (list[i] == m) return true;
            return false;
        };
        const Move drawn = book.pickMove(*board);
        fuzz::check(drawn == NO_MOVE || isLegal(drawn), "the book hands out an illegal move:", coordinateText(drawn));
        Move next = NO_MOVE;
        for (const BookListing& listing : book.list(*board)) {
            fuzz::check(listing.move == NO_MOVE || isLegal(listing.move),
                        "a listed move is not legal:", listing.stored);
            if (next == NO_MOVE) next = listing.move;
        }
        if (next == NO_MOVE) break;
        board->makeMove(next);
    }
    return 0;
}
