#pragma once

#include <cstdint>

#include "board/Board.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The 64 piece codes of the playing area as bytes, for masks of the squares that hold given pieces, bit
// (row - 2) * 8 + (col - 2) as in Board::occupancy. With SSE2 a mask costs a comparison per 16 squares
// instead of a branch per piece.
class SquareBytes {
public:
    explicit SquareBytes(const Board& b) {
#if defined(__SSE2__)
        for (int i = 0; i < 4; ++i) {
            const int* low = &b.squares[ROW_1 + 2 * i][COL_A];
            const int* high = &b.squares[ROW_1 + 2 * i + 1][COL_A];
            const __m128i lowRow = _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low)),
                                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(low + 4)));
            const __m128i highRow = _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(high)),
                                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(high + 4)));
            codes[i] = _mm_packs_epi16(lowRow, highRow);
        }
#else
        for (int square = 0; square < 64; ++square)
            codes[square] = static_cast<int8_t>(b.squares[ROW_1 + (square >> 3)][COL_A + (square & 7)]);
#endif
    }

    // Squares holding a piece code from `low` to `high`.
    uint64_t inRange(int low, int high) const {
#if defined(__SSE2__)
        const __m128i below = _mm_set1_epi8(static_cast<char>(low - 1));
        const __m128i above = _mm_set1_epi8(static_cast<char>(high + 1));
        uint64_t mask = 0;
        for (int i = 0; i < 4; ++i) {
            const __m128i in = _mm_and_si128(_mm_cmpgt_epi8(codes[i], below), _mm_cmplt_epi8(codes[i], above));
            mask |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(in))) << (16 * i);
        }
        return mask;
#else
        uint64_t mask = 0;
        for (int square = 0; square < 64; ++square)
            if (codes[square] >= low && codes[square] <= high) mask |= uint64_t{1} << square;
        return mask;
#endif
    }

    uint64_t holding(int code) const { return inRange(code, code); }

private:
#if defined(__SSE2__)
    __m128i codes[4];
#else
    int8_t codes[64];
#endif
};
