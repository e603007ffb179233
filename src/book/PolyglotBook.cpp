/*
 * Works with books in the Polyglot format: computes its 64-bit position keys from FEN text,
 * converts moves between the board's Move and Polyglot's 16-bit code, and writes a book of 16-byte
 * big-endian records. PolyglotBook opens one file, counts its whole records and checks once that
 * keys ascend. entriesOf finds the block of records for a key by binary search over the open
 * stream; pickMove turns them into board moves and draws one by weight with a clock-seeded
 * generator, while list shows them all. A board is always keyed through its FEN, so both key paths
 * share the same checks.
 */
#include "book/PolyglotBook.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "board/Board.h"
#include "book/PolyglotKeys.h"

namespace {

void trace(const std::string& message) { std::cerr << "PolyglotBook: " << message << std::endl; }

uint64_t bigEndian(const unsigned char* bytes, int size) {
    uint64_t value = 0;
    for (int i = 0; i < size; ++i) value = (value << 8) | bytes[i];
    return value;
}

void putBigEndian(std::string& out, uint64_t value, int size) {
    // Most significant byte first; e.g. 0x1234 with size 2 appends 0x12 then 0x34.
    for (int i = size - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// Kind of a FEN piece letter in the key table (black pawn 0, white pawn 1, ... white king 11), or -1.
int pieceKind(char letter) {
    static const char order[] = "pnbrqk";
    const bool white = letter >= 'A' && letter <= 'Z';
    const char lower = white ? static_cast<char>(letter - 'A' + 'a') : letter;
    for (int type = 0; type < 6; ++type)
        if (order[type] == lower) return 2 * type + (white ? 1 : 0);
    return -1;
}

// Grid row and column of our board for a 0-based rank and file.
constexpr int gridRow(int rank) { return rank + 2; }
// The grid puts rank and file 0 at row and column 2, so each conversion adds or subtracts 2.
constexpr int gridCol(int file) { return file + 2; }

// Polyglot's promotion code 1..4 is our piece type minus one (knight 2 .. queen 5).
constexpr int promotionCode(Move m) { return isPromotion(m) ? (movePromotion(m) >> 1) - 1 : 0; }

}  // namespace

uint64_t polyglotKey(const std::string& fen) {
    std::istringstream fields(fen);
    std::string placement, side, castling = "-", passant = "-";
    if (!(fields >> placement >> side)) throw std::invalid_argument("FEN without placement and side to move");
    // When these fields are absent the extractions fail and the strings keep "-", so the position
    // is keyed with no castling and no en-passant file.
    fields >> castling >> passant;

    // Ranks from 8 down to 1, as FEN writes them; kept for the en-passant test below.
    int board[8][8];
    for (auto& rank : board)
        for (int& square : rank) square = -1;
    uint64_t key = 0;
    int rank = 7, file = 0;
    for (const char c : placement) {
        if (c == '/') {
            // A slash is accepted only after a full rank of eight squares and while a lower rank
            // remains.
            if (file != 8 || rank == 0) throw std::invalid_argument("bad FEN rank: " + placement);
            --rank;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
            if (file > 8) throw std::invalid_argument("bad FEN rank: " + placement);
        } else {
            const int kind = pieceKind(c);
            if (kind < 0 || file > 7) throw std::invalid_argument("bad FEN piece: " + placement);
            board[rank][file] = kind;
            // Example: the white king (kind 11) on e1 (rank 0, file 4) uses entry 64 * 11 + 4 =
            // 708.
            key ^= POLYGLOT_RANDOM[64 * kind + 8 * rank + file];
            ++file;
        }
    }
    // The loop must end on rank 1 with eight files filled; fewer than eight ranks or a short last
    // rank is rejected here.
    if (rank != 0 || file != 8) throw std::invalid_argument("bad FEN placement: " + placement);
    if (side != "w" && side != "b") throw std::invalid_argument("bad FEN side to move: " + side);
    const bool whiteToMove = side == "w";

    if (castling != "-") {
        static const char letters[] = "KQkq";
        for (const char c : castling) {
            // The search covers only the four letters, so the terminating null never matches.
            const char* at = std::char_traits<char>::find(letters, 4, c);
            if (at == nullptr) throw std::invalid_argument("bad FEN castling rights: " + castling);
            key ^= POLYGLOT_RANDOM[POLYGLOT_CASTLING + (at - letters)];
        }
    }

    // The en-passant file counts only when a pawn of the side to move stands beside the pawn that has just
    // advanced two squares, whether or not the capture would be legal.
    if (passant != "-") {
        if (passant.size() != 2 || passant[0] < 'a' || passant[0] > 'h')
            throw std::invalid_argument("bad FEN en-passant square: " + passant);
        const int epFile = passant[0] - 'a';
        const int pawnRank = whiteToMove ? 4 : 3;
        const int ownPawn = whiteToMove ? 1 : 0;
        // Example: white to move with "e6" looks at d5 and f5 (row 4) for a white pawn; one on d5
        // adds the key for file 4.
        const bool besideLeft = epFile > 0 && board[pawnRank][epFile - 1] == ownPawn;
        const bool besideRight = epFile < 7 && board[pawnRank][epFile + 1] == ownPawn;
        if (besideLeft || besideRight) key ^= POLYGLOT_RANDOM[POLYGLOT_EN_PASSANT + epFile];
    }

    if (whiteToMove) key ^= POLYGLOT_RANDOM[POLYGLOT_WHITE_TO_MOVE];
    return key;
}

uint64_t polyglotKey(const Board& board) { return polyglotKey(board.toFen()); }

uint16_t toPolyglotMove(Move move) {
    int toFile = moveToCol(move) - 2;
    // Polyglot stores castling as the king moving to its rook's file: a king ending on grid column
    // 8 (g) becomes file 7 (h), otherwise file 0 (a).
    if (isCastle(move)) toFile = moveToCol(move) == 8 ? 7 : 0;  // the rook's square
    const int value = toFile | (moveToRow(move) - 2) << 3 | (moveFromCol(move) - 2) << 6 |
                      (moveFromRow(move) - 2) << 9 | promotionCode(move) << 12;
    return static_cast<uint16_t>(value);
}

Move fromPolyglotMove(Board& board, uint16_t stored) {
    const int toFile = stored & 7, toRank = (stored >> 3) & 7;
    const int fromFile = (stored >> 6) & 7, fromRank = (stored >> 9) & 7;
    const int promotion = (stored >> 12) & 7;
    int list[MAX_MOVES];
    // The list ends at the first NO_MOVE entry.
    board.generateMoves(list, MAX_MOVES);
    for (int i = 0; list[i] != NO_MOVE; ++i) {
        const Move m = list[i];
        if (moveFromRow(m) != gridRow(fromRank) || moveFromCol(m) != gridCol(fromFile) ||
            moveToRow(m) != gridRow(toRank))
            continue;
        // Castling is stored as the king taking its rook; the king's own target square is accepted too.
        const bool castleTarget = isCastle(m) && gridCol(toFile) == (moveToCol(m) == 8 ? 9 : 2);
        if (moveToCol(m) != gridCol(toFile) && !castleTarget) continue;
        // The promotion code must match too, so a stored move without promotion matches only a
        // move without one.
        if (promotionCode(m) == promotion) return m;
    }
    return NO_MOVE;
}

std::string polyglotMoveText(uint16_t stored) {
    std::string text;
    text += static_cast<char>('a' + ((stored >> 6) & 7));
    text += static_cast<char>('1' + ((stored >> 9) & 7));
    text += static_cast<char>('a' + (stored & 7));
    text += static_cast<char>('1' + ((stored >> 3) & 7));
    const int promotion = (stored >> 12) & 7;
    // Example: 263 reads "e1h1"; a promotion code above 4 is shown as '?'.
    if (promotion > 0) text += promotion <= 4 ? "nbrq"[promotion - 1] : '?';
    return text;
}

void writePolyglotBook(const std::string& path, std::vector<PolyglotEntry> entries) {
    // Entries arrive by value, so the caller's vector is not reordered. Keys ascend and, within a
    // key, higher weights come first; the stable sort keeps input order among equal key and
    // weight.
    std::stable_sort(entries.begin(), entries.end(), [](const PolyglotEntry& a, const PolyglotEntry& b) {
        return a.key != b.key ? a.key < b.key : a.weight > b.weight;
    });
    std::string bytes;
    bytes.reserve(entries.size() * POLYGLOT_RECORD_SIZE);
    for (const PolyglotEntry& e : entries) {
        putBigEndian(bytes, e.key, 8);
        putBigEndian(bytes, e.move, 2);
        putBigEndian(bytes, e.weight, 2);
        putBigEndian(bytes, e.learn, 4);
    }
    // Writing to a side file and renaming it keeps a half-written book from appearing under
    // `path`.
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing before the check makes a failed flush show up in the stream state.
        out.close();
        if (!out) {
            std::remove(partial.c_str());
            throw std::runtime_error("cannot write " + partial);
        }
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        throw std::runtime_error("cannot rename " + partial + " to " + path);
    }
}

PolyglotBook::PolyglotBook(const std::string& bookPath)
    : path(bookPath),
      random(static_cast<uint64_t>(
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
              .count())) {
    file.open(path, std::ios::binary);
    if (!file.is_open()) {
        trace("cannot open " + path);
        return;
    }
    file.seekg(0, std::ios::end);
    const int64_t length = file.tellg();
    if (length < 0) {
        trace("cannot size " + path);
        return;
    }
    // A book that cannot be opened or sized returns before this line, and checkOrder below may
    // still reset the count to 0 after a failed read.
    records = length / POLYGLOT_RECORD_SIZE;
    if (length % POLYGLOT_RECORD_SIZE != 0)
        trace(path + ": size " + std::to_string(length) + " is not a multiple of 16; the last " +
              std::to_string(length % POLYGLOT_RECORD_SIZE) + " bytes are ignored");
    checkOrder();
}

std::string PolyglotBook::description() const { return "Polyglot book " + path; }

bool PolyglotBook::readRecord(int64_t index, PolyglotEntry& entry) {
    // Indexes past the whole records would reach the ignored trailing bytes or the end of the
    // file, so they are refused.
    if (index < 0 || index >= records) return false;
    unsigned char bytes[POLYGLOT_RECORD_SIZE];
    file.clear();
    file.seekg(index * POLYGLOT_RECORD_SIZE);
    file.read(reinterpret_cast<char*>(bytes), POLYGLOT_RECORD_SIZE);
    if (!file || file.gcount() != POLYGLOT_RECORD_SIZE) return false;
    entry.key = bigEndian(bytes, 8);
    entry.move = static_cast<uint16_t>(bigEndian(bytes + 8, 2));
    entry.weight = static_cast<uint16_t>(bigEndian(bytes + 10, 2));
    entry.learn = static_cast<uint32_t>(bigEndian(bytes + 12, 4));
    return true;
}

// One pass at opening, in large blocks: a book out of order is still used, but the user learns why
// positions it holds may not be found.
void PolyglotBook::checkOrder() {
    // 4096 records of 16 bytes make 64 KiB blocks.
    constexpr int64_t BLOCK_RECORDS = 4096;
    std::vector<unsigned char> block(BLOCK_RECORDS * POLYGLOT_RECORD_SIZE);
    uint64_t previous = 0;
    file.clear();
    file.seekg(0);
    for (int64_t first = 0; first < records; first += BLOCK_RECORDS) {
        const int64_t n = std::min(BLOCK_RECORDS, records - first);
        file.read(reinterpret_cast<char*>(block.data()), n * POLYGLOT_RECORD_SIZE);
        if (!file) {
            trace("cannot read " + path);
            // A book that cannot be read through is treated as empty, so pickMove answers NO_MOVE
            // at once.
            records = 0;
            return;
        }
        for (int64_t i = 0; i < n; ++i) {
            const uint64_t key = bigEndian(block.data() + i * POLYGLOT_RECORD_SIZE, 8);
            // Keys are compared unsigned, as the search in entriesOf compares them; equal
            // neighbours are allowed. Only the first disorder is reported.
            if (first + i > 0 && key < previous) {
                trace(path + ": keys out of order at entry " + std::to_string(first + i) +
                      "; positions after it may not be found");
                return;
            }
            previous = key;
        }
    }
}

std::vector<PolyglotEntry> PolyglotBook::entriesOf(uint64_t key) {
    std::vector<PolyglotEntry> found;
    // The first record whose key is not below the wanted one.
    int64_t lo = 0, hi = records;
    PolyglotEntry entry{};
    // Lower-bound search. Example: keys 3, 5, 5, 9 and wanted 5 end with lo = 1; the scan below
    // collects records 1 and 2.
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (!readRecord(mid, entry)) {
            trace("cannot read " + path);
            // A read failure during the search gives no entries rather than a partial block.
            return found;
        }
        if (entry.key < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (int64_t i = lo; i < records && readRecord(i, entry) && entry.key == key; ++i) {
        // The cap matches the fixed arrays in pickMove, so its count can never pass their size.
        if (static_cast<int>(found.size()) == POLYGLOT_MAX_ENTRIES) {
            trace(path + ": more than " + std::to_string(POLYGLOT_MAX_ENTRIES) + " entries for one position");
            break;
        }
        found.push_back(entry);
    }
    return found;
}

Move PolyglotBook::pickMove(Board& board) {
    if (records == 0) return NO_MOVE;
    uint64_t key = 0;
    try {
        // A FEN that polyglotKey rejects throws; it is traced and the position counts as out of
        // book.
        key = polyglotKey(board);
    } catch (const std::exception& e) {
        trace(e.what());
        return NO_MOVE;
    }
    Move moves[POLYGLOT_MAX_ENTRIES];
    int64_t running[POLYGLOT_MAX_ENTRIES];
    int count = 0;
    int64_t total = 0;
    for (const PolyglotEntry& e : entriesOf(key)) {
        const Move m = fromPolyglotMove(board, e.move);
        if (m == NO_MOVE) {
            trace(path + ": " + polyglotMoveText(e.move) + " is not legal in " + board.toFen() + "; not played");
            continue;
        }
        // A weight of zero marks a move the book's author keeps but does not want played.
        if (e.weight == 0) continue;
        // Totals are summed in 64 bits; e.g. weights 3 and 1 give running totals 3 and 4.
        total += e.weight;
        moves[count] = m;
        running[count] = total;
        ++count;
    }
    if (total == 0) return NO_MOVE;
    std::uniform_int_distribution<int64_t> draw(0, total - 1);
    const int64_t r = draw(random);
    for (int i = 0; i < count; ++i)
        if (r < running[i]) return moves[i];
    return NO_MOVE;
}

std::vector<BookListing> PolyglotBook::list(Board& board) {
    std::vector<BookListing> listing;
    // Unlike pickMove, a key exception reaches the caller here, and records of zero weight or with
    // no matching move (shown as NO_MOVE) are listed too.
    for (const PolyglotEntry& e : entriesOf(polyglotKey(board)))
        listing.push_back(
            {polyglotMoveText(e.move), fromPolyglotMove(board, e.move), e.weight, "learn " + std::to_string(e.learn)});
    return listing;
}
