#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/Messages.h"
#include "search/SearchConstants.h"

// One remembered position.
//
//   offset  0  key         uint64  full position key
//           8  move        int32   best or refuting move, -1 for none
//          12  secondMove  int32   the move that was best before `move`, -1 for none
//          16  score       float   side to move's view, pawns
//          20  age         int16   searchAge of the search that wrote it
//          22  depth       int8    depth searched (quiescence results: -9999 narrowed to -15)
//          23  bound       int8    0 upper, 1 lower, 2 exact, -1 empty
//
// The key comes first so that the record packs into 24 bytes (a 12 MB default table) instead of 32.
struct TableEntry {
    uint64_t key = 0;
    int move = NO_MOVE;
    int secondMove = NO_MOVE;
    float score = 0.0f;
    int16_t age = 0;
    int8_t depth = 0;
    int8_t bound = BOUND_EMPTY;

    // Overwrites every field; the depth keeps only its low 8 bits (two's complement).
    void write(int newAge, uint64_t newKey, int newSecond, int newBound, int newMove, int newDepth, float newScore);
};
static_assert(sizeof(TableEntry) == 24, "table entries are meant to pack into 24 bytes");

// The two-way set-associative main table. Bucket b holds entry0 and entry1; the bucket of a key is
// its low 32 bits masked by `mask`. Everything is allocated by the constructor; nothing later.
class TranspositionTable {
public:
    // Size from the `hashsize` setting: 2^(n+1) buckets with n = hashsize when 10 <= hashsize <= 32, else 17.
    // When that much memory cannot be had (byteLimit lets tests pretend), the largest smaller table above
    // 2^18 buckets that can be allocated is used, else 2^18, and one line to `messages` says so.
    explicit TranspositionTable(int hashsize, std::size_t byteLimit = SIZE_MAX,
                                const MessageSink& messages = MessageSink());
    TranspositionTable(const TranspositionTable&) = delete;
    TranspositionTable& operator=(const TranspositionTable&) = delete;

    // The entry holding exactly `key`, entry0 first, or nullptr. The bound is not looked at: an emptied entry
    // still gives its moves.
    const TableEntry* probe(uint64_t key) const {
        const Bucket& b = buckets[static_cast<uint32_t>(key) & mask];
        if (b.entry[0].key == key) return &b.entry[0];
        if (b.entry[1].key == key) return &b.entry[1];
        return nullptr;
    }

    // Starts loading the bucket of a key that is about to be probed. A bucket may straddle two cache lines.
    void prefetch(uint64_t key) const {
        const char* p = reinterpret_cast<const char*>(&buckets[static_cast<uint32_t>(key) & mask]);
        __builtin_prefetch(p);
        __builtin_prefetch(p + sizeof(Bucket) - 1);
    }

    void store(int age, uint64_t key, int secondMove, int bound, int move, int depth, float score);

    // Empties every bound; keys, moves and scores stay (their moves remain usable as hints).
    void clear();

    // Replaces the table by the largest one of 2^k buckets that fits in `megabytes` (never more), all entries
    // empty; the old table is freed first, so old and new are never held together. When memory refuses that
    // size, smaller ones are tried as the constructor does. Returns false when the table had to be smaller
    // than asked, or, keeping the table, for no megabytes at all. Only while no search runs.
    bool resizeMegabytes(int megabytes);

    // Per mille of the first thousand entries that hold a position: how full the table is.
    int hashfull() const;

    int sizeExponent() const { return exponent; }  // the n in use
    uint64_t bucketCount() const { return mask + 1; }
    uint64_t byteSize() const { return bucketCount() * sizeof(Bucket); }

    // The exponent the setting asks for.
    static int exponentFor(int hashsize);

private:
    struct Bucket {
        TableEntry entry[2];
    };
    struct FreeMemory {
        void operator()(void* p) const;
    };
    // `count` empty buckets, on 2 MB pages where the system offers them, or nullptr when memory refuses.
    static Bucket* allocate(uint64_t count);
    std::unique_ptr<Bucket[], FreeMemory> buckets;
    uint64_t mask = 0;
    int exponent = 0;
};
