#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// What a probe found: a copy of the entry, or nothing. Reads like a pointer to the entry (nullptr when none).
class TableProbe {
public:
    TableProbe() = default;
    explicit TableProbe(const TableEntry& e) : entry(e), found(true) {}
    const TableEntry* operator->() const { return &entry; }
    const TableEntry& operator*() const { return entry; }
    explicit operator bool() const { return found; }
    friend bool operator==(const TableProbe& p, std::nullptr_t) { return !p.found; }
    friend bool operator!=(const TableProbe& p, std::nullptr_t) { return p.found; }

private:
    TableEntry entry;
    bool found = false;
};

// The two-way set-associative main table, shared by every search thread without a lock. Bucket b holds entry0
// and entry1; the bucket of a key is its low 32 bits masked by `mask`. Everything is allocated by the
// constructor; nothing later.
//
// An entry is three 64-bit words, each read and written whole (relaxed atomics):
//
//   word  0  check   key ^ moves ^ rest
//         1  moves   move (low 32 bits) | secondMove (high 32 bits), XORed with a new entry's
//         2  rest    score bits (low 32) | age (16) | depth (8) | bound (8, high), XORed with a new entry's
//
// All three words zero are a new entry, so a new table is zeroed memory.
//
// A reader takes the key as check ^ moves ^ rest: an entry that another thread was writing while it read
// (words of two different stores) yields another key, and so reads as another position. A worker never acts on
// such a mixed entry. With one thread every probe finds what a plain 24-byte record would hold.
class TranspositionTable {
public:
    // Size from the `hashsize` setting: 2^(n+1) buckets with n = hashsize when 10 <= hashsize <= 32, else 17.
    // When that much memory cannot be had (byteLimit lets tests pretend), the largest smaller table above
    // 2^18 buckets that can be allocated is used, else 2^18, and one line to `messages` says so.
    explicit TranspositionTable(int hashsize, std::size_t byteLimit = SIZE_MAX,
                                const MessageSink& messages = MessageSink());
    TranspositionTable(const TranspositionTable&) = delete;
    TranspositionTable& operator=(const TranspositionTable&) = delete;

    // The entry holding exactly `key`, entry0 first, or nothing. The bound is not looked at: an emptied entry
    // still gives its moves.
    TableProbe probe(uint64_t key) const {
        const Bucket& b = buckets[static_cast<uint32_t>(key) & mask];
        uint64_t moves = 0;
        uint64_t rest = 0;
        if (b.entry[0].holds(key, moves, rest) || b.entry[1].holds(key, moves, rest)) {
            TableEntry e;
            e.key = key;
            Slot::decode(moves, rest, e);
            return TableProbe(e);
        }
        return TableProbe();
    }

    // Starts loading the bucket of a key that is about to be probed. A bucket may straddle two cache lines.
    void prefetch(uint64_t key) const {
        const char* p = reinterpret_cast<const char*>(&buckets[static_cast<uint32_t>(key) & mask]);
        __builtin_prefetch(p);
        __builtin_prefetch(p + sizeof(Bucket) - 1);
    }

    void store(int age, uint64_t key, int secondMove, int bound, int move, int depth, float score);

    // Empties every bound; keys, moves and scores stay (their moves remain usable as hints). Only while no search
    // runs.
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
    struct Slot {
        std::atomic<uint64_t> check{0};
        std::atomic<uint64_t> moves{0};
        std::atomic<uint64_t> rest{0};

        // Whether the slot holds `key`; its two data words when it does.
        bool holds(uint64_t key, uint64_t& m, uint64_t& r) const {
            m = moves.load(std::memory_order_relaxed);
            r = rest.load(std::memory_order_relaxed);
            return (check.load(std::memory_order_relaxed) ^ m ^ r) == key;
        }
        // The data words are kept XORed with those of a new entry, so that a slot of zeros is a new entry.
        static void decode(uint64_t m, uint64_t r, TableEntry& e) {
            m ^= EMPTY_MOVES;
            r ^= EMPTY_REST;
            e.move = static_cast<int>(static_cast<uint32_t>(m));
            e.secondMove = static_cast<int>(static_cast<uint32_t>(m >> 32));
            const uint32_t scoreBits = static_cast<uint32_t>(r);
            std::memcpy(&e.score, &scoreBits, sizeof e.score);
            e.age = static_cast<int16_t>(static_cast<uint16_t>(r >> 32));
            e.depth = static_cast<int8_t>(static_cast<uint8_t>(r >> 48));
            e.bound = static_cast<int8_t>(static_cast<uint8_t>(r >> 56));
        }
        // Decodes the slot into `e` (all fields but the key) and returns the key it holds.
        uint64_t read(TableEntry& e) const {
            const uint64_t m = moves.load(std::memory_order_relaxed);
            const uint64_t r = rest.load(std::memory_order_relaxed);
            const uint64_t c = check.load(std::memory_order_relaxed);
            decode(m, r, e);
            return c ^ m ^ r;
        }
        void write(const TableEntry& e) {
            uint32_t scoreBits = 0;
            std::memcpy(&scoreBits, &e.score, sizeof scoreBits);
            const uint64_t m =
                (uint64_t{static_cast<uint32_t>(e.move)} | uint64_t{static_cast<uint32_t>(e.secondMove)} << 32) ^
                EMPTY_MOVES;
            const uint64_t r =
                (uint64_t{scoreBits} | uint64_t{static_cast<uint16_t>(e.age)} << 32 |
                 uint64_t{static_cast<uint8_t>(e.depth)} << 48 | uint64_t{static_cast<uint8_t>(e.bound)} << 56) ^
                EMPTY_REST;
            moves.store(m, std::memory_order_relaxed);
            rest.store(r, std::memory_order_relaxed);
            check.store(e.key ^ m ^ r, std::memory_order_relaxed);
        }
    };
    static_assert(sizeof(Slot) == 24, "an entry stays 24 bytes");
    // The data of a new entry (no moves, score 0, age 0, depth 0, no bound, key 0), which the stored words are
    // XORed with.
    static constexpr uint64_t EMPTY_MOVES = ~uint64_t{0};
    static constexpr uint64_t EMPTY_REST = uint64_t{static_cast<uint8_t>(BOUND_EMPTY)} << 56;
    struct Bucket {
        Slot entry[2];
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
