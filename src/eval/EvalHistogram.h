#pragma once

// Fixed-range histogram with quantiles. The evaluation keeps the errors of its lazy estimate in one
// (30 buckets over -3.0..3.0) and derives its adaptive margins from the quantiles; the book builder
// keeps games' failure rates in another (20 buckets over 0..100).
class EvalHistogram {
public:
    static constexpr int maxBuckets = 30;

    EvalHistogram(float minValue, float maxValue, int bucketCount);

    // Clamps v into [minValue, maxValue] and counts it; NaN lands in bucket 0. Once total has
    // reached INT_MAX further values are not counted.
    void add(float v);
    // Empties the counts and puts the quantiles back to their start values (2.0 and -2.0).
    void reset();
    // With at least `quantileSamples` values, sets lowerQuantile and upperQuantile from the q-quantiles
    // (bucket edges); a quantile that is not found keeps its value. With fewer, both go back to +-2.0.
    void updateQuantiles(float q);

    const float minValue;
    const float maxValue;
    const float valueRange;   // maxValue - minValue
    const int bucketCount;    // at most maxBuckets
    const float bucketWidth;  // valueRange / bucketCount
    int counts[maxBuckets];
    int total = 0;
    float upperQuantile = 2.0f;
    float lowerQuantile = -2.0f;

private:
    // total and q of the last quantile search; -1 when the counts have been emptied since.
    int quantilesTotal = -1;
    float quantilesLevel = 0.0f;
};
