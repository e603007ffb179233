#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "book/BookBuilder.h"

// Collects the builder's (position, move, won or lost) observations within a memory budget. While the
// budget lasts they are counted in a hash table; when it is full the table is sorted by key and written
// to a temporary run file beside the book, and counting starts afresh. The merge at the end gives, key
// by key in ascending signed order, the same move lists an unbounded in-memory map would hold: counts
// summed and capped, moves in the order they were first seen.
//
// Run file record, 24 bytes in the machine's byte order (the file never leaves this process):
//   key (8) | first seen (8, a running number of new records) | move (4) | wins (2) | losses (2)
// A run is sorted by key, then by first seen, and holds each (key, move) pair once.
class MoveRecordStore {
public:
    // Temporary files are named `tempBase` + ".run" + a number; `budgetBytes` bounds the table.
    MoveRecordStore(std::string tempBase, size_t budgetBytes);
    ~MoveRecordStore();  // removes every temporary file it made
    MoveRecordStore(const MoveRecordStore&) = delete;
    MoveRecordStore& operator=(const MoveRecordStore&) = delete;

    // One more game in which the mover played `move` from position `key`. Throws std::runtime_error
    // when a run cannot be written.
    void add(int64_t key, Move move, bool moverWon);

    // Calls `visit` once per key in ascending signed order with its records in first-seen order,
    // then empties the store. Throws std::runtime_error when a run cannot be read or merged.
    void drain(const std::function<void(int64_t key, const std::vector<BookMoveStats>& moves)>& visit);

    // Runs written so far (tests use it to see that a small budget really spilled).
    int spilledRuns() const { return static_cast<int>(runCount); }

private:
    struct Entry {
        int64_t key;
        Move move;
        int16_t wins;
        int16_t losses;
    };
    struct RunReader;
    using Sink = std::function<void(int64_t key, uint64_t firstSeen, const BookMoveStats& stats)>;

    Entry& entry(uint32_t i) { return chunks[i >> CHUNK_BITS][i & (CHUNK_SIZE - 1)]; }
    static uint64_t hash(int64_t key, Move move);
    void grow();
    void spill();
    std::string runName(size_t n) const;
    void emitTable(const Sink& out);
    void writeRun(const std::function<void(const Sink&)>& produce);
    void mergeRuns(const std::vector<std::string>& names, const Sink& out);

    // Entries live in fixed chunks so growth never copies them (and never holds two copies at once).
    static constexpr int CHUNK_BITS = 16;
    static constexpr uint32_t CHUNK_SIZE = 1u << CHUNK_BITS;
    static constexpr uint32_t EMPTY = 0xffffffffu;
    // Runs merged at once; more are merged in rounds, so open files and read buffers stay few.
    static constexpr size_t MERGE_FAN_IN = 32;

    std::string tempBase;
    size_t maxEntries;  // entries that fit the budget together with their table
    std::vector<std::vector<Entry>> chunks;
    // Open addressing on (key, move): tag bits | entry number, EMPTY when free.
    std::vector<uint32_t> table;
    uint32_t indexMask = 0;  // the bits of a slot that hold the entry number
    uint32_t count = 0;
    uint64_t firstSeenBase = 0;  // running number of the table's entry 0
    size_t runCount = 0;
    std::vector<std::string> runs;  // files still on disk
};
