#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "BookFiles.h"
#include "book/OpeningBook.h"

using bookfiles::Position;
using bookfiles::Record;

namespace {

constexpr int E2E4 = 415282;  // a real move code; the reader does not care what the int means
constexpr int D2D4 = 414258;

int countLines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

struct Probe {
    Move move;
    std::string errors;
};

Probe lookupOnce(const std::string& base, uint64_t key) {
    OpeningBook book(base);
    testing::internal::CaptureStderr();
    const Move move = book.lookup(key);
    return {move, testing::internal::GetCapturedStderr()};
}

TEST(OpeningBookTest, SingleRecordIsFoundAndAbsentKeysAreSilent) {
    const std::string base = bookfiles::tempBase("single");
    bookfiles::writeBook(base, {{1000, {{E2E4, 3, 1}}}});
    const struct {
        int64_t key;
        Move expected;
    } cases[] = {{1000, E2E4}, {999, NO_MOVE}, {1001, NO_MOVE}, {-1000, NO_MOVE}};
    for (const auto& c : cases) {
        const Probe p = lookupOnce(base, static_cast<uint64_t>(c.key));
        EXPECT_EQ(p.move, c.expected) << c.key;
        EXPECT_EQ(p.errors, "") << c.key;
    }
}

// Keys with the top bit set are negative and sort first; every key must be found, and keys
// between or beyond them must not, which fails if the search compares unsigned.
TEST(OpeningBookTest, SignedKeyOrder) {
    const std::string base = bookfiles::tempBase("signed");
    const int64_t keys[] = {std::numeric_limits<int64_t>::min(), -5, -1, 0, 7, std::numeric_limits<int64_t>::max()};
    std::vector<Position> positions;
    for (int i = 0; i < 6; ++i) positions.push_back({keys[i], {{100 + i, 2, 1}}});
    bookfiles::writeBook(base, positions);

    OpeningBook book(base);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(book.lookup(static_cast<uint64_t>(keys[i])), 100 + i) << keys[i];
    for (int64_t absent : {int64_t{-6}, int64_t{-2}, int64_t{1}, int64_t{8}, std::numeric_limits<int64_t>::min() + 1})
        EXPECT_EQ(book.lookup(static_cast<uint64_t>(absent)), NO_MOVE) << absent;
}

TEST(OpeningBookTest, WeightFormula) {
    const struct {
        int wins, losses, weight;
    } cases[] = {
        {30, 10, 2250},  // 3000 / 40 = 75, times 30
        {5, 0, 415},     // losses count as 1: 500 / 6 = 83, times 5
        {1, 200, 0},     // 100 / 201 = 0
        {0, 0, 50},      // both count as 1
        {-3, -7, 50},    // negative stored counts count as 1 too
        {32767, 1, 99 * 32767},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OpeningBook::moveWeight(c.wins, c.losses), c.weight) << c.wins << "/" << c.losses;
}

// 2250 and 415: the first move owns r = 0 .. 2250, the second r = 2251 .. 2664.
TEST(OpeningBookTest, DrawFollowsRunningTotals) {
    const std::string base = bookfiles::tempBase("weights");
    bookfiles::writeBook(base, {{42, {{E2E4, 30, 10}, {D2D4, 5, 0}}}});
    OpeningBook book(base);
    int seen[2] = {0, 0};
    for (int i = 0; i < 400; ++i) {
        const Move m = book.lookup(42);
        ASSERT_TRUE(m == E2E4 || m == D2D4) << m;
        ++seen[m == E2E4 ? 0 : 1];
    }
    ASSERT_EQ(book.candidateCount, 2);
    EXPECT_EQ(book.cumulativeWeights[0], 2250);
    EXPECT_EQ(book.cumulativeWeights[1], 2665);
    for (auto [r, expected] : {std::pair{0, E2E4}, {2250, E2E4}, {2251, D2D4}, {2664, D2D4}})
        EXPECT_EQ(book.pick(r), expected) << r;
    // About 15.5 percent of the draws should be the second move; these bounds fail only for a broken draw.
    EXPECT_GT(seen[0], seen[1]);
    EXPECT_GT(seen[1], 0);
}

TEST(OpeningBookTest, OnlyMoveWithPositiveWeightIsAlwaysChosen) {
    const std::string base = bookfiles::tempBase("one");
    bookfiles::writeBook(base, {{-9, {{E2E4, 1, 0}}}});
    OpeningBook book(base);
    for (int i = 0; i < 50; ++i) ASSERT_EQ(book.lookup(static_cast<uint64_t>(int64_t{-9})), E2E4);
}

// Each broken position answers NO_MOVE with exactly one trace line, and the book keeps working for
// the healthy position stored after it.
TEST(OpeningBookTest, FailuresAnswerNoMoveWithOneTrace) {
    const std::string base = bookfiles::tempBase("broken");
    std::vector<Record> many(129, Record{E2E4, 1, 0});
    std::vector<Record> limit(128, Record{D2D4, 1, 0});
    bookfiles::writeBook(base, {
                                   {1, {{E2E4, 1, 200}}},    // total weight 0
                                   {2, many},                // 129 records
                                   {3, limit},               // 128 records: still usable
                                   {4, {{E2E4, 3, 0}}, 20},  // count runs past the end of the moves file
                                   {5, {}},                  // no records at all
                                   {6, {{D2D4, 2, 0}}},
                                   {7, {{E2E4, 3, 0}}, -1, 0x7fffffff},  // offset far past the end
                                   {8, {{E2E4, 3, 0}}, -1, 0xffffffff},  // a 4 GB offset reads as -1
                                   {9, {{E2E4, 3, 0}, {D2D4, 2, 0}}},    // cut in its second record below
                               });
    // The moves file ends in the middle of a record.
    std::vector<unsigned char> moves = bookfiles::readFile(base + ".bin");
    moves.resize(moves.size() - 3);
    bookfiles::writeFile(base + ".bin", moves);
    OpeningBook book(base);
    const struct {
        int64_t key;
        Move expected;
        int traces;
    } cases[] = {{1, NO_MOVE, 1}, {2, NO_MOVE, 1}, {3, D2D4, 0},    {4, NO_MOVE, 1}, {5, NO_MOVE, 1},
                 {6, D2D4, 0},    {7, NO_MOVE, 1}, {8, NO_MOVE, 1}, {9, NO_MOVE, 1}};
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(book.lookup(static_cast<uint64_t>(c.key)), c.expected) << c.key;
        EXPECT_EQ(countLines(testing::internal::GetCapturedStderr()), c.traces) << c.key;
    }
}

TEST(OpeningBookTest, MissingFilesTraceOncePerLookup) {
    const std::string base = bookfiles::tempBase("missing");
    std::remove((base + ".idx").c_str());
    std::remove((base + ".bin").c_str());
    testing::internal::CaptureStderr();
    OpeningBook book(base);
    EXPECT_EQ(countLines(testing::internal::GetCapturedStderr()), 1);
    for (int i = 0; i < 3; ++i) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(book.lookup(0), NO_MOVE);
        EXPECT_EQ(countLines(testing::internal::GetCapturedStderr()), 1);
    }

    // An index without its moves file: found keys fail, absent keys stay silent.
    bookfiles::writeBook(base, {{7, {{E2E4, 1, 0}}}});
    std::remove((base + ".bin").c_str());
    testing::internal::CaptureStderr();
    OpeningBook halfBook(base);
    EXPECT_EQ(halfBook.lookup(7), NO_MOVE);
    EXPECT_EQ(countLines(testing::internal::GetCapturedStderr()), 2);
}

// What stands at a book file's name cannot be read as a file: the book answers NO_MOVE with a trace and never
// blocks (a named pipe without a writer would).
TEST(OpeningBookTest, UnreadableFilesAnswerNoMove) {
    namespace fs = std::filesystem;
    const struct {
        const char* name;
        std::function<void(const std::string&)> spoil;  // given the path of a good file
        int openTraces;
        bool meaningfulAsRoot;  // root reads a file whatever its permissions say
    } cases[] = {
        {"a folder",
         [](const std::string& path) {
             fs::remove(path);
             mkdir(path.c_str(), 0755);
         },
         1, true},
        {"a named pipe",
         [](const std::string& path) {
             fs::remove(path);
             mkfifo(path.c_str(), 0644);
         },
         1, true},
        {"a file whose reading fails",
         [](const std::string& path) {
             fs::remove(path);
             fs::create_symlink("/proc/self/mem", path);
         },
         0, true},
        {"no read permission", [](const std::string& path) { chmod(path.c_str(), 0); }, 1, false},
    };
    for (const auto& c : cases) {
        if (!c.meaningfulAsRoot && geteuid() == 0) continue;
        for (const char* file : {".idx", ".bin"}) {
            SCOPED_TRACE(std::string(c.name) + " as " + file);
            const std::string base = bookfiles::tempBase("unreadable");
            bookfiles::writeBook(base, {{1000, {{E2E4, 3, 1}}}});
            const std::string path = base + file;
            c.spoil(path);
            testing::internal::CaptureStderr();
            OpeningBook book(base);
            const std::string opening = testing::internal::GetCapturedStderr();
            EXPECT_EQ(countLines(opening), c.openTraces) << opening;
            if (c.openTraces > 0) {
                EXPECT_EQ(opening, "OpeningBook: cannot open " + path + "\n");
            }
            testing::internal::CaptureStderr();
            EXPECT_EQ(book.lookup(1000), NO_MOVE);
            const std::string lookup = testing::internal::GetCapturedStderr();
            EXPECT_EQ(countLines(lookup), 1) << lookup;
            fs::remove_all(path);
        }
    }
}

// A partial record at the end of the index is not a record (the count is length / 13).
TEST(OpeningBookTest, PartialIndexTailIsIgnored) {
    const std::string base = bookfiles::tempBase("tail");
    bookfiles::writeBook(base, {{10, {{E2E4, 1, 0}}}, {20, {{D2D4, 1, 0}}}});
    std::vector<unsigned char> index = bookfiles::readFile(base + ".idx");
    index.resize(index.size() + 12, 0xff);
    bookfiles::writeFile(base + ".idx", index);
    const Probe p = lookupOnce(base, 20);
    EXPECT_EQ(p.move, D2D4);
    EXPECT_EQ(p.errors, "");
}

}  // namespace
