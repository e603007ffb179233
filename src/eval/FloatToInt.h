#pragma once

#include <climits>

// Float to int conversion that is defined for every input: truncates towards zero, turns NaN into 0
// and saturates beyond the int range. A plain cast is undefined out of range, and the evaluation's
// quantisation must give the same integer on every build.
inline int truncateToInt(float v) {
    if (v != v) return 0;                     // NaN
    if (v >= 2147483648.0f) return INT_MAX;   // 2^31 is the first float above INT_MAX
    if (v <= -2147483648.0f) return INT_MIN;  // -2^31 is INT_MIN itself
    return static_cast<int>(v);               // in range: C++ truncates towards zero
}
