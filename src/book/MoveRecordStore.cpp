#include "book/MoveRecordStore.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <queue>
#include <stdexcept>
#include <utility>

namespace {

constexpr size_t RUN_RECORD = 24;
constexpr size_t WRITE_BUFFER = 1 << 20;
constexpr size_t READ_BUFFER = 1 << 16;
// Counts stop here: the book files hold them in 16 bits.
constexpr int MAX_COUNT = 32767;
constexpr size_t MIN_ENTRIES = 64;
constexpr size_t FIRST_TABLE = 4096;
// Sorting a spill: about this many entries per bucket, and at most 2^16 buckets.
constexpr size_t BUCKET_ENTRIES = 32;
constexpr int MAX_BUCKET_BITS = 16;

// The table is filled to three quarters before it doubles.
bool tableFull(size_t entries, size_t slots) { return 4 * entries > 3 * slots; }

// Slots the table has once it holds `entries`.
size_t slotsFor(size_t entries) {
    size_t slots = FIRST_TABLE;
    while (tableFull(entries, slots)) slots *= 2;
    return slots;
}

// Bytes at the worst moment: all entries, the table, and the table it replaced while it doubled.
size_t peakBytes(size_t entries) {
    const size_t slots = slotsFor(entries);
    return entries * 16 + slots * 4 + (slots > FIRST_TABLE ? slots * 2 : 0);
}

std::string systemError(const std::string& what, const std::string& name) {
    return what + " " + name + ": " + std::strerror(errno);
}

int16_t capped(int a, int b) { return static_cast<int16_t>(std::min(a + b, MAX_COUNT)); }

void putRecord(unsigned char* p, int64_t key, uint64_t firstSeen, const BookMoveStats& s) {
    const uint32_t move = static_cast<uint32_t>(s.move);
    std::memcpy(p, &key, 8);
    std::memcpy(p + 8, &firstSeen, 8);
    std::memcpy(p + 16, &move, 4);
    std::memcpy(p + 20, &s.wins, 2);
    std::memcpy(p + 22, &s.losses, 2);
}

}  // namespace

struct MoveRecordStore::RunReader {
    std::FILE* file = nullptr;
    std::string name;
    std::vector<unsigned char> buffer = std::vector<unsigned char>(READ_BUFFER);
    size_t have = 0, at = 0;
    int64_t key = 0;
    uint64_t firstSeen = 0;
    BookMoveStats stats{};

    explicit RunReader(const std::string& fileName) : name(fileName) {
        file = std::fopen(name.c_str(), "rb");
        if (file == nullptr) throw std::runtime_error(systemError("cannot open temporary file", name));
    }
    ~RunReader() {
        if (file != nullptr) std::fclose(file);
    }
    RunReader(const RunReader&) = delete;
    RunReader& operator=(const RunReader&) = delete;

    // Loads the next record; false at the end of the run.
    bool next() {
        if (at == have) {
            have = std::fread(buffer.data(), 1, buffer.size() - buffer.size() % RUN_RECORD, file);
            at = 0;
            if (std::ferror(file)) throw std::runtime_error(systemError("cannot read temporary file", name));
            if (have % RUN_RECORD != 0) throw std::runtime_error("temporary file " + name + " is cut short");
            if (have == 0) return false;
        }
        const unsigned char* p = buffer.data() + at;
        uint32_t move = 0;
        std::memcpy(&key, p, 8);
        std::memcpy(&firstSeen, p + 8, 8);
        std::memcpy(&move, p + 16, 4);
        std::memcpy(&stats.wins, p + 20, 2);
        std::memcpy(&stats.losses, p + 22, 2);
        stats.move = static_cast<Move>(move);
        at += RUN_RECORD;
        return true;
    }
};

MoveRecordStore::MoveRecordStore(std::string tempBaseIn, size_t budgetBytes) : tempBase(std::move(tempBaseIn)) {
    // The most entries whose peak fits (a binary search: the peak grows with the entries).
    size_t low = MIN_ENTRIES, high = std::max(MIN_ENTRIES, budgetBytes / 16);
    while (low < high) {
        const size_t middle = low + (high - low + 1) / 2;
        if (peakBytes(middle) <= budgetBytes) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    maxEntries = std::min<size_t>(low, EMPTY - 1);
    // Entry numbers take the low bits of a slot, as few as hold every number below maxEntries and not
    // the all-ones value; the bits above them repeat bits of the hash, so that most slots of other
    // pairs are passed over without reading their entries.
    indexMask = 0;
    while (indexMask < maxEntries) indexMask = indexMask * 2 + 1;
    table.assign(FIRST_TABLE, EMPTY);
}

MoveRecordStore::~MoveRecordStore() {
    for (const std::string& name : runs) std::remove(name.c_str());
}

std::string MoveRecordStore::runName(size_t n) const { return tempBase + ".run" + std::to_string(n); }

// The hash of a pair: the high half picks the slot, the low half gives the tag bits of the slot.
uint64_t MoveRecordStore::hash(int64_t key, Move move) {
    return (static_cast<uint64_t>(key) ^ (static_cast<uint64_t>(move) * 0x9E3779B97F4A7C15ull)) * 0xD6E8FEB86659FD93ull;
}

void MoveRecordStore::add(int64_t key, Move move, bool moverWon) {
    const uint64_t mixed = hash(key, move);
    const uint32_t tag = static_cast<uint32_t>(mixed) & ~indexMask;
    const size_t mask = table.size() - 1;
    size_t slot = static_cast<size_t>(mixed >> 32) & mask;
    while (table[slot] != EMPTY) {
        if ((table[slot] & ~indexMask) != tag) {
            slot = (slot + 1) & mask;
            continue;
        }
        Entry& e = entry(table[slot] & indexMask);
        if (e.key == key && e.move == move) {
            int16_t& counter = moverWon ? e.wins : e.losses;
            if (counter < MAX_COUNT) ++counter;
            return;
        }
        slot = (slot + 1) & mask;
    }
    if (count == maxEntries) {
        spill();
        add(key, move, moverWon);
        return;
    }
    if (count % CHUNK_SIZE == 0 && count / CHUNK_SIZE == chunks.size())
        chunks.emplace_back().reserve(std::min<size_t>(CHUNK_SIZE, maxEntries));
    chunks[count >> CHUNK_BITS].push_back(
        {key, move, static_cast<int16_t>(moverWon ? 1 : 0), static_cast<int16_t>(moverWon ? 0 : 1)});
    table[slot] = tag | count++;
    if (tableFull(count, table.size())) grow();
}

void MoveRecordStore::grow() {
    std::vector<uint32_t> bigger(table.size() * 2, EMPTY);
    const size_t mask = bigger.size() - 1;
    for (uint32_t i = 0; i < count; ++i) {
        const Entry& e = entry(i);
        const uint64_t mixed = hash(e.key, e.move);
        size_t slot = static_cast<size_t>(mixed >> 32) & mask;
        while (bigger[slot] != EMPTY) slot = (slot + 1) & mask;
        bigger[slot] = (static_cast<uint32_t>(mixed) & ~indexMask) | i;
    }
    table.swap(bigger);
}

// The table's entries in (key, first seen) order. The table's slots are no longer needed for lookups,
// so they hold the order. Sorting entry numbers by key would read the entries at random for every
// comparison; instead they are dealt into buckets by the top bits of their keys, reading the entries
// in turn (each bucket then lists its entries in first-seen order), and each bucket, a few dozen
// entries, is sorted on its own.
void MoveRecordStore::emitTable(const Sink& out) {
    std::vector<uint32_t> order;
    order.swap(table);
    int bucketBits = 0;
    while (bucketBits < MAX_BUCKET_BITS && (size_t{count} >> bucketBits) > BUCKET_ENTRIES) ++bucketBits;
    // The top bits of a key in signed order.
    auto bucketOf = [bucketBits](int64_t key) {
        return bucketBits == 0 ? size_t{0}
                               : static_cast<size_t>((static_cast<uint64_t>(key) ^ (1ull << 63)) >> (64 - bucketBits));
    };
    // ends[b] counts bucket b - 1, then holds where bucket b starts, and after the dealing where it ends.
    std::vector<uint32_t> ends((size_t{1} << bucketBits) + 1, 0);
    for (uint32_t i = 0; i < count; ++i) ++ends[bucketOf(entry(i).key) + 1];
    for (size_t b = 1; b < ends.size(); ++b) ends[b] += ends[b - 1];
    for (uint32_t i = 0; i < count; ++i) order[ends[bucketOf(entry(i).key)]++] = i;
    struct Keyed {
        int64_t key;
        uint32_t index;
    };
    std::vector<Keyed> bucket;
    uint32_t begin = 0;
    for (size_t b = 0; b + 1 < ends.size(); ++b) {
        const uint32_t end = ends[b];
        bucket.clear();
        for (uint32_t n = begin; n < end; ++n) bucket.push_back({entry(order[n]).key, order[n]});
        std::sort(bucket.begin(), bucket.end(), [](const Keyed& x, const Keyed& y) {
            return x.key < y.key || (x.key == y.key && x.index < y.index);
        });
        for (const Keyed& k : bucket) {
            const Entry& e = entry(k.index);
            out(e.key, firstSeenBase + k.index, BookMoveStats{e.move, e.wins, e.losses});
        }
        begin = end;
    }
    firstSeenBase += count;
    count = 0;
    chunks.clear();
    order.clear();
    order.shrink_to_fit();
    table.assign(FIRST_TABLE, EMPTY);
}

// Writes what `produce` emits to a new run file and adds it to the list.
void MoveRecordStore::writeRun(const std::function<void(const Sink&)>& produce) {
    const std::string name = runName(runCount++);
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (file == nullptr) throw std::runtime_error(systemError("cannot create temporary file", name));
    runs.push_back(name);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, std::fclose);
    std::vector<unsigned char> buffer;
    buffer.reserve(WRITE_BUFFER);
    auto flush = [&]() {
        if (!buffer.empty() && std::fwrite(buffer.data(), 1, buffer.size(), file) != buffer.size())
            throw std::runtime_error(systemError("cannot write temporary file", name));
        buffer.clear();
    };
    produce([&](int64_t key, uint64_t firstSeen, const BookMoveStats& s) {
        if (buffer.size() + RUN_RECORD > WRITE_BUFFER) flush();
        buffer.resize(buffer.size() + RUN_RECORD);
        putRecord(buffer.data() + buffer.size() - RUN_RECORD, key, firstSeen, s);
    });
    flush();
    if (std::fclose(closer.release()) != 0) throw std::runtime_error(systemError("cannot write temporary file", name));
}

void MoveRecordStore::spill() {
    writeRun([this](const Sink& out) { emitTable(out); });
}

// K-way merge on (key, first seen). Records of one key are gathered and combined by move before they
// are passed on, so the output is again one record per (key, move) in (key, first seen) order.
void MoveRecordStore::mergeRuns(const std::vector<std::string>& names, const Sink& out) {
    std::vector<std::unique_ptr<RunReader>> readers;
    using Head = std::pair<std::pair<int64_t, uint64_t>, size_t>;
    std::priority_queue<Head, std::vector<Head>, std::greater<Head>> heads;
    for (const std::string& name : names) {
        readers.push_back(std::make_unique<RunReader>(name));
        if (readers.back()->next()) heads.push({{readers.back()->key, readers.back()->firstSeen}, readers.size() - 1});
    }
    std::vector<std::pair<uint64_t, BookMoveStats>> group;
    while (!heads.empty()) {
        const int64_t key = heads.top().first.first;
        group.clear();
        while (!heads.empty() && heads.top().first.first == key) {
            RunReader& r = *readers[heads.top().second];
            const size_t index = heads.top().second;
            heads.pop();
            auto same =
                std::find_if(group.begin(), group.end(), [&](const auto& g) { return g.second.move == r.stats.move; });
            if (same == group.end()) {
                group.emplace_back(r.firstSeen, r.stats);
            } else {
                same->second.wins = capped(same->second.wins, r.stats.wins);
                same->second.losses = capped(same->second.losses, r.stats.losses);
            }
            if (r.next()) heads.push({{r.key, r.firstSeen}, index});
        }
        for (const auto& [firstSeen, stats] : group) out(key, firstSeen, stats);
    }
}

void MoveRecordStore::drain(const std::function<void(int64_t, const std::vector<BookMoveStats>&)>& visit) {
    std::vector<BookMoveStats> list;
    bool haveKey = false;
    int64_t listKey = 0;
    auto collect = [&](int64_t key, uint64_t, const BookMoveStats& s) {
        if (haveKey && key != listKey) {
            visit(listKey, list);
            list.clear();
        }
        haveKey = true;
        listKey = key;
        list.push_back(s);
    };
    if (runs.empty()) {
        emitTable(collect);
    } else {
        if (count > 0) spill();
        // Rounds of merging until one pass can take every run.
        while (runs.size() > MERGE_FAN_IN) {
            const std::vector<std::string> group(runs.begin(), runs.begin() + MERGE_FAN_IN);
            writeRun([&](const Sink& out) { mergeRuns(group, out); });
            for (const std::string& name : group) std::remove(name.c_str());
            runs.erase(runs.begin(), runs.begin() + MERGE_FAN_IN);
        }
        mergeRuns(runs, collect);
        for (const std::string& name : runs) std::remove(name.c_str());
        runs.clear();
    }
    if (haveKey) visit(listKey, list);
}
