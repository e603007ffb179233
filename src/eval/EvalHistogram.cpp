#include "eval/EvalHistogram.h"

#include <climits>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "eval/EvalWeights.h"
#include "eval/FloatToInt.h"

EvalHistogram::EvalHistogram(float minValueIn, float maxValueIn, int bucketCountIn)
    : minValue(minValueIn),
      maxValue(maxValueIn),
      valueRange(maxValueIn - minValueIn),
      bucketCount(bucketCountIn),
      bucketWidth((maxValueIn - minValueIn) / static_cast<float>(bucketCountIn)) {
    if (bucketCountIn < 1 || bucketCountIn > maxBuckets || !(valueRange > 0.0f))
        throw std::invalid_argument("EvalHistogram: bad range or bucket count");
    reset();
}

void EvalHistogram::add(float v) {
    // A full count stops counting: the quantiles stay meaningful and the int never overflows.
    if (total == INT_MAX) return;
    if (v < minValue)
        v = minValue;
    else if (v > maxValue)
        v = maxValue;
    int bucket = truncateToInt((v - minValue) / valueRange * static_cast<float>(bucketCount - 1));
    // The clamp keeps the index in range mathematically; the guard keeps it so for any input.
    if (bucket < 0) bucket = 0;
    if (bucket >= bucketCount) bucket = bucketCount - 1;
    counts[bucket] += 1;
    total += 1;
}

void EvalHistogram::reset() {
    for (int i = 0; i < maxBuckets; ++i) counts[i] = 0;
    total = 0;
    quantilesTotal = -1;
    upperQuantile = defaultUpperQuantile;
    lowerQuantile = defaultLowerQuantile;
}

void EvalHistogram::updateQuantiles(float q) {
    if (total < quantileSamples) {
        upperQuantile = defaultUpperQuantile;
        lowerQuantile = defaultLowerQuantile;
        return;
    }
    // The evaluation asks after every lazy exit too: with nothing counted since the last call at the same
    // level, the quantiles it found then still stand.
    if (total == quantilesTotal && q == quantilesLevel) return;
    quantilesTotal = total;
    quantilesLevel = q;
    // Every bucket's share first (four divisions at a time with SSE2, each rounded as alone), then the running
    // sum bucket by bucket as the search goes, and only as far as it goes.
    const float n = static_cast<float>(total);
    float shares[maxBuckets];
    int b = 0;
#if defined(__SSE2__)
    const __m128 divisor = _mm_set1_ps(n);
    for (; b + 4 <= bucketCount; b += 4) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(counts + b));
        _mm_storeu_ps(shares + b, _mm_div_ps(_mm_cvtepi32_ps(c), divisor));
    }
#endif
    for (; b < bucketCount; ++b) shares[b] = static_cast<float>(counts[b]) / n;
    float cumulative = shares[0];
    const float lowLevel = 1.0f - q;
    const float halfWidth = bucketWidth / 2.0f;
    bool lowerFound = false;
    for (int i = 1; i < bucketCount; ++i) {
        cumulative = shares[i] + cumulative;
        const float edge = static_cast<float>(i) * bucketWidth + minValue;
        if (!lowerFound) {
            if (cumulative > lowLevel) {
                lowerQuantile = edge - halfWidth;
                lowerFound = true;
            }
        } else if (cumulative > q) {
            upperQuantile = edge + halfWidth;
            return;
        }
    }
}
