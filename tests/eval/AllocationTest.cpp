// evaluate() must not allocate: every operator new of this test program is counted.
#include <atomic>
#include <cstdlib>
#include <new>

#include "EvalFixture.h"

namespace {
std::atomic<long> allocations{0};
}

// The replacements pair malloc with free by design; GCC cannot see that once they are inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST_F(EvalFixture, EvaluateAllocatesNothing) {
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/8/4n3/4P3/8/8/8/K6k b - - 0 1",
        "3k4/8/3KP3/8/8/8/8/8 b - - 0 1",
    };
    SearchView search;
    for (const char* fen : fens) {
        board->setFromFen(fen);
        evaluator.attach(*board, &search);
        const long before = allocations.load();
        evaluator.evaluate(-FLT_MAX, FLT_MAX);
        evaluator.evaluate(-0.5f, 0.0f);
        EXPECT_EQ(allocations.load(), before) << fen;
    }
}

}  // namespace
