#pragma once

#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "board/Move.h"
#include "book/Book.h"

class Board;

// Polyglot book file: 16-byte records, no header, sorted by key read as an UNSIGNED 64-bit number, so that the
// entries of one position are consecutive. Every number is big-endian, read and written byte by byte.
//
//   offset  0  8 bytes  key     position key (polyglotKey)
//   offset  8  2 bytes  move    bits 0-2 to file, 3-5 to rank, 6-8 from file, 9-11 from rank (0-based),
//                               12-14 promotion: 0 none, 1 knight, 2 bishop, 3 rook, 4 queen.
//                               Castling is written as the king taking its own rook: e1h1, e1a1, e8h8, e8a8
//   offset 10  2 bytes  weight  how often the move is to be chosen, relative to the position's other entries
//   offset 12  4 bytes  learn   free for the program that wrote the book; shown, never used
constexpr int POLYGLOT_RECORD_SIZE = 16;
// More entries than this for one key are not read: no position has that many moves, so the file is damaged.
constexpr int POLYGLOT_MAX_ENTRIES = 256;

struct PolyglotEntry {
    uint64_t key;
    uint16_t move;
    uint16_t weight;
    uint32_t learn;
};

// The Polyglot key of a position given as FEN (fields one to four are used). Throws std::invalid_argument
// when they cannot be read.
uint64_t polyglotKey(const std::string& fen);
uint64_t polyglotKey(const Board& board);

// A move of ours in Polyglot's encoding (castling as the king taking its rook).
uint16_t toPolyglotMove(Move move);
// The legal move of `board` that a stored Polyglot move names, or NO_MOVE.
Move fromPolyglotMove(Board& board, uint16_t stored);
// A stored move as coordinates (e2e4, e7e8q, e1h1); an impossible promotion code shows as '?'.
std::string polyglotMoveText(uint16_t stored);

// Writes entries as a Polyglot book, sorted by key and, within a key, by falling weight. The file appears
// complete or not at all (written beside it, then renamed). Throws std::runtime_error on a failure.
void writePolyglotBook(const std::string& path, std::vector<PolyglotEntry> entries);

// Reads a Polyglot book during play. The file stays open and is never written. A damaged file is read
// safely: a partial record at the end is ignored, keys out of order only make lookups miss, and an entry
// whose move is not legal in the position is never played. Each problem is reported on the error output.
class PolyglotBook : public Book {
public:
    explicit PolyglotBook(const std::string& path);

    Move pickMove(Board& board) override;
    std::vector<BookListing> list(Board& board) override;
    std::string description() const override;

    // The entries stored for a key, in file order.
    std::vector<PolyglotEntry> entriesOf(uint64_t key);
    int64_t entryCount() const { return records; }

private:
    bool readRecord(int64_t index, PolyglotEntry& entry);
    void checkOrder();

    std::string path;
    std::ifstream file;
    int64_t records = 0;
    std::mt19937_64 random;
};
