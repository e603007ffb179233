#pragma once

#include <cstdint>

// The random numbers whose exclusive-or is a position's key in a Polyglot book.
//
//   index 64 * kind + 8 * rank + file   a piece on a square; rank and file count from 0 (a1 is 0, h8 is 63),
//                                       kind is 0 black pawn, 1 white pawn, 2 black knight, 3 white knight,
//                                       ... 10 black king, 11 white king
//   index 768 .. 771                    castling rights: white short, white long, black short, black long
//   index 772 + file                    the file of an en-passant capture, only when a pawn of the side to
//                                       move stands beside the pawn that has just advanced two squares
//   index 780                           white to move
constexpr int POLYGLOT_RANDOM_COUNT = 781;
constexpr int POLYGLOT_CASTLING = 768;
constexpr int POLYGLOT_EN_PASSANT = 772;
constexpr int POLYGLOT_WHITE_TO_MOVE = 780;

extern const uint64_t POLYGLOT_RANDOM[POLYGLOT_RANDOM_COUNT];
