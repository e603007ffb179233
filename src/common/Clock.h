#pragma once

#include <chrono>
#include <cstdint>

// Milliseconds of a monotonic clock. Only differences are used, so a clock that never jumps serves best.
inline int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
