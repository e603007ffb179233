#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <new>
#include <string>

#include "../search/SearchTestSupport.h"
#include "driver/ThinkingOutput.h"
#include "driver/UciOutput.h"

// The replacements pair malloc with free themselves; the compiler cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Every allocation of this test program goes through here; while `counting` is on, it is counted.
namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    if (counting) allocations++;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (counting) allocations++;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {
TEST(NoAllocation, SearchAllocatesNothing) {
    // A first search may touch lazily created things (the evaluator's weights file, output buffers); the
    // second, with the tables now full of the first one's entries, must allocate nothing at all. Both front
    // ends' reporters run as they do in the engine; the mate-in-two position makes the UCI one count a mate.
    const char* const opening = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
    struct Case {
        const char* fen;  // the measured search's position; nullptr: a move on from the first search's
        bool uci;
    } cases[] = {{nullptr, false}, {nullptr, true}, {"7k/8/5K2/8/8/8/8/R7 w - - 0 1", true}};
    for (const Case& c : cases) {
        Settings settings = quietSettings();
        settings.postThinking = true;
        SearchFixture f(opening, settings);
        ThinkingOutput thinking(std::cout);
        UciOutput uci(std::cout);
        if (c.uci) {
            f.search->reporter = &uci;
        } else {
            f.search->reporter = &thinking;
        }
        testing::internal::CaptureStdout();
        f.searchRoot(NO_TIME_LIMIT, 5);
        if (c.fen != nullptr) {
            f.board->setFromFen(c.fen);
        } else {
            int replies[MAX_MOVES];
            f.board->makeMove(f.search->chosenMove);
            ASSERT_GT(f.board->generateMoves(replies, MAX_MOVES), 0);
            f.board->makeMove(replies[0]);
        }
        allocations = 0;
        counting = true;
        f.searchRoot(NO_TIME_LIMIT, 6);
        counting = false;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(allocations, 0) << (c.fen != nullptr ? c.fen : opening);
        if (c.fen == nullptr) {
            EXPECT_GT(f.search->nodeCount, 1000);
        } else {
            EXPECT_NE(out.find("score mate 2 "), std::string::npos) << out;
        }
    }
}
}  // namespace
