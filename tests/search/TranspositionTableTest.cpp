/*
 * Tests for the transposition table: its size from a hashsize exponent n (2^(n+1) buckets of two
 * TableEntry each), the fallback and message when that size does not fit, resizing to a megabyte
 * budget, the hashfull count, the fields a store writes, the replacement choice inside a bucket,
 * and what clear keeps. Keys whose low 32 bits are equal share a bucket, so the tests can fill
 * both entries of one bucket and then force a replacement. The last test runs two writers and a
 * reader at once to check that a probe never returns an entry mixed from two stores.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "search/TranspositionTable.h"

namespace {
// Three keys of one bucket (equal low 32 bits) and moves to tell entries apart.
constexpr uint64_t KEY_A = 0x00000001'00000005ull;
constexpr uint64_t KEY_B = 0x00000002'00000005ull;
constexpr uint64_t KEY_C = 0x00000003'00000005ull;

// Settings out of range (9, 33, -1, 300000) give the default exponent 17, while 10 and 17 are
// kept, so a table built with 9 has 2^(17+1) buckets.
TEST(TranspositionTable, SizeFromSetting) {
    struct Case {
        int hashsize;
        int exponent;
    } cases[] = {{9, 17}, {300000, 17}, {10, 10}, {17, 17}, {-1, 17}, {33, 17}};
    for (const Case& c : cases) EXPECT_EQ(TranspositionTable::exponentFor(c.hashsize), c.exponent) << c.hashsize;
    TranspositionTable t(9);
    EXPECT_EQ(t.bucketCount(), uint64_t{1} << 18);
}

// The limit is a byte budget: bucketBytes << 19 holds 2^19 buckets, which is exponent 18 because
// 2^(n+1) buckets are used; 1 MB fits none above the default, and 17 (12 MB) is still taken.
TEST(TranspositionTable, TooLargeFallsBackToWhatFitsAndSaysSo) {
    const std::size_t bucketBytes = 2 * sizeof(TableEntry);
    struct Case {
        int hashsize;
        std::size_t limit;
        int exponent;
    } cases[] = {
        {32, bucketBytes << 19, 18},  // room for 2^19 buckets: n = 18
        {29, 1 << 20, 17},            // nothing above the default fits: the default is used anyway
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        TranspositionTable t(c.hashsize, c.limit);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(t.sizeExponent(), c.exponent) << c.hashsize;
        EXPECT_EQ(t.bucketCount(), uint64_t{1} << (c.exponent + 1));
        // The message gives the size in whole megabytes, the bucket bytes of the chosen exponent
        // shifted right by 20.
        EXPECT_EQ(out, "hashsize=" + std::to_string(c.hashsize) +
                           " does not fit in memory; using hashsize=" + std::to_string(c.exponent) + " (" +
                           std::to_string((bucketBytes << (c.exponent + 1)) >> 20) + " MB)\n");
    }
}

// With 48-byte buckets, 1 MB holds 21845 buckets and the largest power of two below that is 2^14;
// 12 MB is exactly 2^18 buckets; 64 MB gives 2^20 (48 MB) because 2^21 would need 96 MB.
TEST(TranspositionTable, ResizeTakesTheLargestPowerOfTwoThatFits) {
    const uint64_t bucketBytes = 2 * sizeof(TableEntry);
    struct Case {
        int megabytes;
        uint64_t buckets;
    } cases[] = {
        {1, uint64_t{1} << 14},                            // 21845 buckets would fit
        {12, uint64_t{1} << 18},                           // exactly 12 MB
        {13, uint64_t{1} << 18}, {64, uint64_t{1} << 20},  // 48 MB; 96 MB would not fit
        {96, uint64_t{1} << 21},
    };
    for (const Case& c : cases) {
        TranspositionTable t(17);
        t.store(3, KEY_A, NO_MOVE, BOUND_EXACT, 11, 4, 0.5f);
        ASSERT_TRUE(t.resizeMegabytes(c.megabytes)) << c.megabytes;
        EXPECT_EQ(t.bucketCount(), c.buckets) << c.megabytes;
        EXPECT_LE(t.bucketCount() * bucketBytes, uint64_t(c.megabytes) << 20);
        EXPECT_EQ(uint64_t{2} << t.sizeExponent(), t.bucketCount());
        // A successful resize drops the entry stored before it, and the new table must still take
        // stores.
        EXPECT_EQ(t.probe(KEY_A), nullptr) << "a new table starts empty";
        t.store(3, KEY_B, NO_MOVE, BOUND_EXACT, 12, 4, 0.5f);
        ASSERT_NE(t.probe(KEY_B), nullptr);
    }
    // Nothing fits in no memory: the table stays as it is.
    TranspositionTable t(10);
    // Zero megabytes fits no bucket, so resizing fails and the old 2^11 buckets remain.
    EXPECT_FALSE(t.resizeMegabytes(0));
    EXPECT_EQ(t.bucketCount(), uint64_t{1} << 11);
}

TEST(TranspositionTable, ResizeExponentsAndAnEmptyTable) {
    struct Case {
        int megabytes;
        int exponent;  // 2^(n+1) buckets of 48 bytes
    } cases[] = {{12, 17}, {13, 17}, {23, 17}, {24, 18}, {1, 13}};
    TranspositionTable t(17);
    t.store(1, KEY_A, NO_MOVE, BOUND_EXACT, 42, 3, 0.5f);
    for (const Case& c : cases) {
        EXPECT_TRUE(t.resizeMegabytes(c.megabytes)) << c.megabytes;
        EXPECT_EQ(t.sizeExponent(), c.exponent) << c.megabytes;
        EXPECT_LE(t.byteSize(), uint64_t(c.megabytes) << 20);
        EXPECT_EQ(t.probe(KEY_A), nullptr) << "a new table is empty";
        EXPECT_EQ(t.hashfull(), 0);
    }
}

TEST(TranspositionTable, HashfullCountsTheFirstThousandEntries) {
    TranspositionTable t(10);
    // Keys 0..249 each fall in their own bucket and take its entry0, so 250 of the first thousand
    // entries are used and hashfull is 250.
    for (uint64_t i = 0; i < 250; i++) t.store(1, i, NO_MOVE, BOUND_EXACT, 1, 1, 0.0f);  // buckets 0..249, entry0
    EXPECT_EQ(t.hashfull(), 250);
    t.clear();
    EXPECT_EQ(t.hashfull(), 0);
}

TEST(TranspositionTable, NewTableIsEmptyAndStoreWritesAllFields) {
    TranspositionTable t(10);
    EXPECT_EQ(t.probe(KEY_A), nullptr);
    t.store(7, KEY_A, 222, BOUND_EXACT, 111, 5, 1.5f);
    TableProbe e = t.probe(KEY_A);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->age, 7);
    EXPECT_EQ(e->secondMove, 222);
    EXPECT_EQ(e->bound, BOUND_EXACT);
    EXPECT_EQ(e->move, 111);
    EXPECT_EQ(e->depth, 5);
    EXPECT_EQ(e->score, 1.5f);
}

TEST(TranspositionTable, DepthIsHeldInEightBits) {
    struct Case {
        int depth;
        int stored;
    } cases[] = {{-9999, -15}, {79, 79}, {0, 0}, {-1, -1}, {127, 127}, {128, -128}};
    for (const Case& c : cases) {
        TranspositionTable t(10);
        t.store(1, KEY_A, -1, BOUND_LOWER, 1, c.depth, 0.0f);
        EXPECT_EQ(t.probe(KEY_A)->depth, c.stored) << c.depth;
    }
}

// The older entry is replaced; at the same age the shallower one goes, and equal depth replaces
// entry1; ages compare as signed numbers, so -2 is older than 1.
TEST(TranspositionTable, ReplacementOrder) {
    // Entries are (age, depth) for KEY_A in entry0 and KEY_B in entry1; KEY_C then replaces one of them.
    struct Case {
        const char* name;
        int age0, depth0, age1, depth1;
        bool replacesEntry1;
    } cases[] = {
        {"entry1 older", 5, 3, 4, 9, true},
        {"entry0 older", 4, 9, 5, 3, false},
        {"same age, entry1 shallower", 5, 6, 5, 3, true},
        {"same age, equal depth", 5, 6, 5, 6, true},
        {"same age, entry0 shallower", 5, 3, 5, 6, false},
        {"ages compare signed", -2, 3, 1, 3, false},
    };
    for (const Case& c : cases) {
        TranspositionTable t(10);
        t.store(c.age0, KEY_A, -1, BOUND_EXACT, 100, c.depth0, 1.0f);  // empty bucket: entry0
        t.store(c.age1, KEY_B, -1, BOUND_EXACT, 200, c.depth1, 2.0f);  // entry0 taken: entry1
        t.store(9, KEY_C, -1, BOUND_UPPER, 300, 1, 3.0f);
        ASSERT_NE(t.probe(KEY_C), nullptr) << c.name;
        EXPECT_EQ(t.probe(KEY_A) == nullptr, !c.replacesEntry1) << c.name;
        EXPECT_EQ(t.probe(KEY_B) == nullptr, c.replacesEntry1) << c.name;
    }
}

// A store that gives -1 for both moves of a position already held keeps its moves and overwrites
// bound, depth, score and age.
TEST(TranspositionTable, SamePositionKeepsMovesWhenStoredWithout) {
    TranspositionTable t(10);
    t.store(1, KEY_A, -1, BOUND_EXACT, 100, 4, 1.0f);
    t.store(1, KEY_B, 250, BOUND_EXACT, 200, 4, 2.0f);
    // A null-move fail-high of KEY_B: no moves given, the old ones stay; the other fields are new.
    t.store(2, KEY_B, -1, BOUND_LOWER, -1, 6, 3.0f);
    TableProbe e = t.probe(KEY_B);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->move, 200);
    EXPECT_EQ(e->secondMove, 250);
    EXPECT_EQ(e->bound, BOUND_LOWER);
    EXPECT_EQ(e->depth, 6);
    EXPECT_EQ(e->score, 3.0f);
    EXPECT_EQ(e->age, 2);
    // Given moves replace the old ones.
    t.store(2, KEY_B, 260, BOUND_LOWER, 210, 6, 3.0f);
    EXPECT_EQ(t.probe(KEY_B)->move, 210);
    EXPECT_EQ(t.probe(KEY_B)->secondMove, 260);
    // The updates of KEY_B never touched KEY_A in entry0 of the same bucket.
    EXPECT_NE(t.probe(KEY_A), nullptr);
}

// Clear sets each bound to BOUND_EMPTY but leaves key, moves and score, so a probe still finds the
// entry and its moves.
TEST(TranspositionTable, ClearEmptiesBoundsOnlyAndEmptySlotsAreReusedFirst) {
    TranspositionTable t(10);
    t.store(1, KEY_A, 150, BOUND_EXACT, 100, 4, 1.0f);
    t.store(1, KEY_B, 250, BOUND_LOWER, 200, 4, 2.0f);
    t.clear();
    TableProbe e = t.probe(KEY_A);
    ASSERT_NE(e, nullptr) << "a cleared entry is still found, for its moves";
    EXPECT_EQ(e->bound, BOUND_EMPTY);
    EXPECT_EQ(e->move, 100);
    EXPECT_EQ(e->secondMove, 150);
    EXPECT_EQ(e->score, 1.0f);
    // entry0 is empty, so a store of KEY_B goes there even though entry1 holds KEY_B; the probe finds it first.
    t.store(2, KEY_B, -1, BOUND_UPPER, -1, 3, -4.0f);
    e = t.probe(KEY_B);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->bound, BOUND_UPPER);
    EXPECT_EQ(e->score, -4.0f);
    EXPECT_EQ(e->move, -1) << "into an empty slot nothing is kept";
    // KEY_A's slot was reused by KEY_B, so KEY_A is gone and the bucket now holds KEY_B twice.
    EXPECT_EQ(t.probe(KEY_A), nullptr);
}
TEST(TranspositionTable, ThreadsNeverReadAMixedEntry) {
    // Two writers store positions whose every field follows from the key into the same few buckets while a
    // reader probes them: an entry whose words come from two different stores must read as no entry at all.
    TranspositionTable t(10);
    constexpr int KEYS = 64;
    constexpr int ROUNDS = 20000;
    // The low bits i % 4 put all 64 keys into four buckets, so stores keep evicting one another;
    // every field stored for key i is derived from i.
    const auto keyOf = [](int i) { return (uint64_t(i) + 1) * 0x9E3779B97F4A7C15ull << 12 | uint64_t(i % 4); };
    const auto store = [&](int i, int age) {
        t.store(age, keyOf(i), i + 1000, BOUND_EXACT, i, i % 20, static_cast<float>(i) * 0.5f);
    };
    for (int i = 0; i < KEYS; i++) store(i, 0);
    std::atomic<bool> writing{true};
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; w++) {
        writers.emplace_back([&, w] {
            for (int r = 0; r < ROUNDS; r++) {
                // The age changes each round and is the one field the reader does not check.
                store((r * 7 + w * 13) % KEYS, r & 0x7fff);
            }
        });
    }
    int mixed = 0;
    int found = 0;
    std::thread reader([&] {
        // The reader makes at least 200 passes and goes on while the writers run.
        for (int pass = 0; pass < 200 || writing; pass++) {
            for (int i = 0; i < KEYS; i++) {
                const TableProbe e = t.probe(keyOf(i));
                if (e == nullptr) continue;
                found++;
                // Move, second move, depth and score must all be key i's own; any mismatch counts
                // the entry as mixed.
                if (e->move != i || e->secondMove != i + 1000 || e->depth != i % 20 ||
                    e->score != static_cast<float>(i) * 0.5f)
                    mixed++;
            }
        }
    });
    for (std::thread& w : writers) w.join();
    writing = false;
    reader.join();
    EXPECT_EQ(mixed, 0);
    // At least one hit shows the probes were not all misses, which would make the zero mixed count
    // empty of meaning.
    EXPECT_GT(found, 0);
}
}  // namespace
