#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "eval/EvalHistogram.h"

namespace {

TEST(EvalHistogram, BucketsClampAndNaN) {
    struct Case {
        float minValue, maxValue;
        int buckets;
        float value;
        int bucket;
    } cases[] = {
        {-3.0f, 3.0f, 30, -3.0f, 0},    {-3.0f, 3.0f, 30, -7.0f, 0},  {-3.0f, 3.0f, 30, 3.0f, 29},
        {-3.0f, 3.0f, 30, 99.0f, 29},   {-3.0f, 3.0f, 30, 0.0f, 14},  // 0.5 * 29 = 14.5
        {0.0f, 100.0f, 20, 100.0f, 19}, {0.0f, 100.0f, 20, 50.0f, 9}, {0.0f, 100.0f, 20, NAN, 0},
    };
    for (const Case& c : cases) {
        EvalHistogram h(c.minValue, c.maxValue, c.buckets);
        h.add(c.value);
        EXPECT_EQ(h.counts[c.bucket], 1) << c.value;
        EXPECT_EQ(h.total, 1);
    }
}

TEST(EvalHistogram, StopsCountingWhenFull) {
    EvalHistogram h(-3.0f, 3.0f, 30);
    h.total = INT_MAX - 1;
    h.add(0.0f);
    h.add(0.0f);
    EXPECT_EQ(h.total, INT_MAX);
    EXPECT_EQ(h.counts[14], 1);
}

TEST(EvalHistogram, QuantilesNeedTenThousandValues) {
    EvalHistogram h(-3.0f, 3.0f, 30);
    for (int i = 0; i < 9999; ++i) h.add(0.0f);
    h.updateQuantiles(0.92f);
    EXPECT_EQ(h.lowerQuantile, -2.0f);
    EXPECT_EQ(h.upperQuantile, 2.0f);

    // Half the values in bucket 10, half in bucket 20: the lower quantile is found at bucket 10
    // (edge -1.0, minus half a bucket), the upper at bucket 20 (edge 1.0, plus half a bucket).
    h.reset();
    for (int i = 0; i < 5000; ++i) h.add(-0.9f);  // (2.1 / 6) * 29 = 10.15
    for (int i = 0; i < 5000; ++i) h.add(1.2f);   // (4.2 / 6) * 29 = 20.3
    h.updateQuantiles(0.92f);
    EXPECT_FLOAT_EQ(h.lowerQuantile, -1.1f);
    EXPECT_FLOAT_EQ(h.upperQuantile, 1.1f);

    // All values in one bucket: the upper quantile is the next bucket's edge; reset restores.
    h.reset();
    for (int i = 0; i < 10000; ++i) h.add(-3.0f);
    h.updateQuantiles(0.99f);
    EXPECT_FLOAT_EQ(h.lowerQuantile, -2.9f);
    EXPECT_FLOAT_EQ(h.upperQuantile, -2.5f);
    h.reset();
    EXPECT_EQ(h.total, 0);
    EXPECT_EQ(h.upperQuantile, 2.0f);
}

}  // namespace
