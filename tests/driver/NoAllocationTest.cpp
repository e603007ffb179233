#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <new>

#include "../search/SearchTestSupport.h"
#include "driver/ThinkingOutput.h"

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
    // second, with the tables now full of the first one's entries, must allocate nothing at all.
    Settings settings = quietSettings();
    settings.postThinking = true;
    SearchFixture f("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", settings);
    ThinkingOutput thinking(std::cout, settings);  // the search reports as it does in the engine
    f.search->reporter = &thinking;
    testing::internal::CaptureStdout();
    f.search->searchRoot(NO_TIME_LIMIT, 5, *f.board);
    int replies[MAX_MOVES];
    f.board->makeMove(f.search->chosenMove);
    ASSERT_GT(f.board->generateMoves(replies, MAX_MOVES), 0);
    f.board->makeMove(replies[0]);
    allocations = 0;
    counting = true;
    f.search->searchRoot(NO_TIME_LIMIT, 6, *f.board);
    counting = false;
    testing::internal::GetCapturedStdout();
    EXPECT_GT(f.search->nodeCount, 1000);
    EXPECT_EQ(allocations, 0);
}
}  // namespace
