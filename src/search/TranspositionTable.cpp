#include "search/TranspositionTable.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#ifdef __linux__
#include <sys/mman.h>
#endif

void TableEntry::write(int newAge, uint64_t newKey, int newSecond, int newBound, int newMove, int newDepth,
                       float newScore) {
    move = newMove;
    key = newKey;
    secondMove = newSecond;
    score = newScore;
    age = static_cast<int16_t>(newAge);
    // Keep the low byte as a signed value: -9999 becomes -15, as the 8-bit field of the stored format holds it.
    const int low = newDepth & 0xFF;
    depth = static_cast<int8_t>(low >= 128 ? low - 256 : low);
    bound = static_cast<int8_t>(newBound);
}

void TranspositionTable::FreeMemory::operator()(void* p) const { std::free(p); }

TranspositionTable::Bucket* TranspositionTable::allocate(uint64_t count) {
    // Probes land anywhere in the table: on 2 MB pages they rarely miss the address translation cache too.
    constexpr uint64_t HUGE_PAGE = uint64_t{2} << 20;
    if (count > SIZE_MAX / sizeof(Bucket)) return nullptr;
    const uint64_t bytes = count * sizeof(Bucket);
    const uint64_t alignment = bytes >= HUGE_PAGE ? HUGE_PAGE : 64;
    const uint64_t rounded = (bytes + alignment - 1) / alignment * alignment;
    if (rounded > SIZE_MAX) return nullptr;
    void* memory = std::aligned_alloc(alignment, rounded);
    if (memory == nullptr) return nullptr;
#ifdef MADV_HUGEPAGE
    if (alignment == HUGE_PAGE) madvise(memory, rounded, MADV_HUGEPAGE);  // only advice: failure changes nothing
#endif
    Bucket* table = static_cast<Bucket*>(memory);
    for (uint64_t i = 0; i < count; i++) new (&table[i]) Bucket();
    return table;
}

int TranspositionTable::exponentFor(int hashsize) {
    return hashsize >= HASH_EXPONENT_MIN && hashsize <= HASH_EXPONENT_MAX ? hashsize : HASH_EXPONENT_DEFAULT;
}

TranspositionTable::TranspositionTable(int hashsize, std::size_t byteLimit, const MessageSink& messages) {
    const int asked = exponentFor(hashsize);
    // Large settings ask for more than memory (n = 32 is 2^33 buckets); step down instead of failing.
    int n = asked;
    for (; n > HASH_EXPONENT_DEFAULT; n--) {
        const uint64_t count = uint64_t{1} << (n + 1);
        if (count > byteLimit / sizeof(Bucket) || count > SIZE_MAX / sizeof(Bucket)) continue;
        buckets.reset(allocate(count));
        if (buckets) break;
    }
    if (!buckets) buckets.reset(allocate(uint64_t{1} << (n + 1)));  // n is now 17 or the smaller asked size
    if (!buckets) throw std::bad_alloc();
    exponent = n;
    mask = (uint64_t{1} << (n + 1)) - 1;
    if (n != asked) {
        const uint64_t megabytes = ((mask + 1) * sizeof(Bucket)) >> 20;
        sendMessage(&messages, "hashsize=" + std::to_string(hashsize) + " does not fit in memory; using hashsize=" +
                                   std::to_string(n) + " (" + std::to_string(megabytes) + " MB)");
    }
}

void TranspositionTable::store(int age, uint64_t key, int secondMove, int bound, int move, int depth, float score) {
    Bucket& b = buckets[static_cast<uint32_t>(key) & mask];
    TableEntry e0;
    TableEntry e1;
    e0.key = b.entry[0].read(e0);
    e1.key = b.entry[1].read(e1);
    int slot;
    const TableEntry* kept = nullptr;  // the same position's entry, whose moves a store without moves keeps
    if (e0.bound == BOUND_EMPTY) {
        slot = 0;
    } else if (e1.bound == BOUND_EMPTY) {
        slot = 1;
    } else if (e0.key == key) {
        slot = 0;
        kept = &e0;
    } else if (e1.key == key) {
        slot = 1;
        kept = &e1;
    } else if (e1.age < e0.age) {
        slot = 1;
    } else if (e1.age > e0.age) {
        slot = 0;
    } else {
        slot = e1.depth <= e0.depth ? 1 : 0;
    }
    // A store without moves (a null-move fail-high) must not lose what the position's moves were.
    if (kept != nullptr) {
        if (move == NO_MOVE) move = kept->move;
        if (secondMove == NO_MOVE) secondMove = kept->secondMove;
    }
    TableEntry e;
    e.write(age, key, secondMove, bound, move, depth, score);
    b.entry[slot].write(e);
}

void TranspositionTable::clear() {
    for (uint64_t i = 0; i <= mask; i++) {
        for (Slot& slot : buckets[i].entry) {
            TableEntry e;
            e.key = slot.read(e);
            e.bound = BOUND_EMPTY;
            slot.write(e);
        }
    }
}

bool TranspositionTable::resizeMegabytes(int megabytes) {
    // No table fits in no memory: keep the one there is.
    if (megabytes <= 0) return false;
    const uint64_t bytes = uint64_t{static_cast<unsigned>(megabytes)} << 20;
    int asked = HASH_EXPONENT_MIN;
    while (asked < HASH_EXPONENT_MAX && (uint64_t{1} << (asked + 2)) * sizeof(Bucket) <= bytes) asked++;
    // The old table goes first, so that old and new never need memory together.
    buckets.reset();
    int n = asked;
    for (; n > HASH_EXPONENT_MIN; n--) {
        buckets.reset(allocate(uint64_t{1} << (n + 1)));
        if (buckets) break;
    }
    if (!buckets) buckets.reset(allocate(uint64_t{1} << (n + 1)));
    if (!buckets) throw std::bad_alloc();
    exponent = n;
    mask = (uint64_t{1} << (n + 1)) - 1;
    return n == asked;
}

int TranspositionTable::hashfull() const {
    constexpr int SAMPLE = 1000;
    int used = 0;
    for (int i = 0; i < SAMPLE; i++) {
        TableEntry e;
        buckets[i / 2].entry[i % 2].read(e);
        if (e.bound != BOUND_EMPTY) used++;
    }
    return used;
}
