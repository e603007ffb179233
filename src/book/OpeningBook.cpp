/*
 * Answers book probes from two big-endian files, a sorted index of positions and a file of move
 * records. findPosition binary-searches the index and yields where a position's records start and
 * how many there are; readMove decodes one record. probe weights each record with moveWeight,
 * fills the public candidate arrays with running totals, draws a number from the clock-seeded
 * generator and lets pick choose. lookup and movesOf turn every exception into one traced line and
 * an empty answer. Every probe reuses the two streams, seeking before each read.
 */
#include "book/OpeningBook.h"

#include <chrono>
#include <iostream>
#include <stdexcept>

#include "common/InstalledFiles.h"

namespace {

struct BookError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void trace(const std::string& message) { std::cerr << "OpeningBook: " << message << std::endl; }

// Reads exactly `size` bytes at `offset`, or throws.
void readAt(std::ifstream& file, int64_t offset, unsigned char* bytes, int size, const char* what) {
    // Clearing first keeps an earlier end-of-file or failure on this shared stream from making the
    // seek and read fail.
    file.clear();
    file.seekg(offset);
    file.read(reinterpret_cast<char*>(bytes), size);
    if (!file || file.gcount() != size) throw BookError(std::string("short read in the ") + what + " file");
}

uint64_t bigEndian(const unsigned char* bytes, int size) {
    uint64_t value = 0;
    // Most significant byte first; e.g. bytes 01 02 give 0x0102.
    for (int i = 0; i < size; ++i) value = (value << 8) | bytes[i];
    return value;
}

// Two's complement reinterpretation of the low `bits` bits, without relying on narrowing casts.
int64_t signExtend(uint64_t value, int bits) {
    const uint64_t sign = uint64_t{1} << (bits - 1);
    // Example with bits 16: 0xFFFF has the sign bit, ~value & 0x7FFF is 0, giving -0 - 1 = -1.
    // Callers pass bigEndian values, so bits above `bits` are already zero.
    if (value & sign) return -static_cast<int64_t>(~value & (sign - 1)) - 1;
    return static_cast<int64_t>(value);
}

}  // namespace

// The seed is the wall clock in milliseconds, so two books made in the same millisecond draw the
// same sequence.
OpeningBook::OpeningBook(const std::string& base)
    : baseName(base),
      random(static_cast<uint64_t>(
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
              .count())) {
    for (int i = 0; i < BOOK_MAX_CANDIDATES; ++i) candidateMoves[i] = cumulativeWeights[i] = 0;
    // Without an index the moves file is useless, so it is not even opened. Only regular files are: a folder of
    // that name cannot be read, and a named pipe would wait for a writer.
    if (installed::fileExists(baseName + ".idx")) indexFile.open(baseName + ".idx", std::ios::binary);
    // Both flags are kept so that findPosition can refuse with a traced error instead of reading a
    // closed stream.
    indexOpen = indexFile.is_open();
    if (!indexOpen) {
        trace("cannot open " + baseName + ".idx");
        return;
    }
    if (installed::fileExists(baseName + ".bin")) movesFile.open(baseName + ".bin", std::ios::binary);
    movesOpen = movesFile.is_open();
    if (!movesOpen) trace("cannot open " + baseName + ".bin");
}

int OpeningBook::moveWeight(int wins, int losses) {
    const int w = wins <= 0 ? 1 : wins;
    const int l = losses <= 0 ? 1 : losses;
    // Example: 3 wins and 1 loss give 300 / 4 = 75, times 3 = 225; no games at all count as 1 and
    // 1, giving 50. Counts come from signed 16-bit fields, so one weight is at most 3,276,700 and
    // 128 of them stay within int.
    return (w * 100 / (w + l)) * w;
}

Move OpeningBook::pick(int r) const {
    for (int i = 0; i < candidateCount; ++i)
        if (cumulativeWeights[i] >= r) return candidateMoves[i];
    // Reached when no candidate is loaded or r exceeds the last running total.
    return NO_MOVE;
}

Move OpeningBook::lookup(uint64_t key) {
    try {
        return probe(key);
    } catch (const std::exception& e) {
        trace(e.what());
        return NO_MOVE;
    }
}

std::vector<StoredBookMove> OpeningBook::movesOf(uint64_t key) {
    std::vector<StoredBookMove> moves;
    try {
        int64_t offset = 0;
        int count = 0;
        if (findPosition(key, offset, count))
            for (int i = 0; i < count; ++i) moves.push_back(readMove(offset, i));
    } catch (const std::exception& e) {
        trace(e.what());
        // A failure after some records were read drops them, so a caller never sees a partial
        // list.
        moves.clear();
    }
    return moves;
}

int64_t OpeningBook::positionCount() {
    if (!indexOpen) return 0;
    indexFile.clear();
    indexFile.seekg(0, std::ios::end);
    const int64_t length = indexFile.tellg();
    // A trailing partial record is not counted; e.g. 27 bytes give 2 positions.
    return length < 0 ? 0 : length / BOOK_INDEX_RECORD_SIZE;
}

bool OpeningBook::findPosition(uint64_t key, int64_t& offset, int& count) {
    if (!indexOpen) throw BookError("no index file " + baseName + ".idx");
    if (!movesOpen) throw BookError("no moves file " + baseName + ".bin");

    // Step 1. Binary search over the index records, keys compared as signed numbers.
    indexFile.clear();
    indexFile.seekg(0, std::ios::end);
    const int64_t length = indexFile.tellg();
    if (length < 0) throw BookError("cannot size the index file");
    // Keys are compared as signed numbers because the index is sorted that way; a key with the top
    // bit set sorts before all others.
    const int64_t wanted = signExtend(key, 64);
    unsigned char record[BOOK_INDEX_RECORD_SIZE];
    // An empty index gives hi = -1, so the loop is skipped and the key is reported absent.
    int64_t lo = 0, hi = length / BOOK_INDEX_RECORD_SIZE - 1;
    bool found = false;
    while (lo <= hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        readAt(indexFile, mid * BOOK_INDEX_RECORD_SIZE, record, BOOK_INDEX_RECORD_SIZE, "index");
        const int64_t stored = signExtend(bigEndian(record, 8), 64);
        if (wanted < stored) {
            hi = mid - 1;
        } else if (wanted > stored) {
            lo = mid + 1;
        } else {
            found = true;
            // Leaving by break keeps the matching record in `record`, which step 3 decodes;
            // without it the buffer holds the last probed record.
            break;
        }
    }
    // Step 2. An absent key is the ordinary answer out of book: no trace.
    if (!found) return false;

    // Step 3. Where the position's move records are.
    offset = signExtend(bigEndian(record + 8, 4), 32);
    // The count byte is read unsigned, 0 to 255, so values above the limit are rejected before the
    // fixed-size candidate arrays are filled.
    count = record[12];
    if (count > BOOK_MAX_CANDIDATES) throw BookError("too many moves in one position: " + std::to_string(count));
    if (offset < 0) throw BookError("negative offset in the index file");
    return true;
}

StoredBookMove OpeningBook::readMove(int64_t offset, int index) {
    unsigned char move[BOOK_MOVE_RECORD_SIZE];
    // The product is formed in 64 bits so large offsets and indexes cannot overflow int. The two
    // reserved bytes are never read.
    readAt(movesFile, offset + int64_t{index} * BOOK_MOVE_RECORD_SIZE, move, BOOK_MOVE_RECORD_SIZE, "moves");
    return {static_cast<int>(signExtend(bigEndian(move, 4), 32)),
            static_cast<int>(signExtend(bigEndian(move + 4, 2), 16)),
            static_cast<int>(signExtend(bigEndian(move + 6, 2), 16))};
}

Move OpeningBook::probe(uint64_t key) {
    // Reset before the search so that an absent key or a failed search leaves pick with no
    // candidates.
    candidateCount = 0;
    int64_t offset = 0;
    int count = 0;
    if (!findPosition(key, offset, count)) return NO_MOVE;

    // Step 4. Weights and running totals.
    int total = 0;
    for (int i = 0; i < count; ++i) {
        const StoredBookMove stored = readMove(offset, i);
        total += moveWeight(stored.wins, stored.losses);
        candidateMoves[i] = stored.move;
        cumulativeWeights[i] = total;
        // Kept in step with the loop, so a read failure part way leaves the candidates loaded so
        // far.
        candidateCount = i + 1;
    }

    // Steps 5 and 6. Draw and choose.
    if (total <= 0) throw BookError("no move with a positive weight");
    std::uniform_int_distribution<int> draw(0, total - 1);
    return pick(draw(random));
}
