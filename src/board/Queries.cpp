/*
 * Read-only questions about a Board position: whether a stored move fits the position, whether a
 * move gives direct check, repetition, a cheap mate pre-test, two draw-by-material tests, and bit
 * masks and totals drawn from the per-colour attack-count tables. None of the methods changes the
 * board. They read the grid, the king coordinates, the key history, the material totals and
 * whiteAttacks/blackAttacks. The attack-table queries have an SSE2 path and a scalar loop that
 * give the same bits, with bit (row - ROW_1) * 8 + (col - COL_A), so a1 is bit 0 and h8 bit 63.
 */
#include "board/Board.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
inline int sign(int x) { return (x > 0) - (x < 0); }
inline int absolute(int x) { return x < 0 ? -x : x; }
inline bool onBoard(int row, int col) { return row >= ROW_1 && row <= ROW_8 && col >= COL_A && col <= COL_H; }
}  // namespace

// Checks only that the board matches what the move's fields claim: the mover's piece on the from
// square, the captured code (or EMPTY) on the to square, and a fitting promotion. It does not test
// the piece's path or whether its own king is left attacked.
bool Board::isPlausibleMove(Move move) const {
    if (move == NO_MOVE) return false;
    const int piece = movePiece(move), fr = moveFromRow(move), fc = moveFromCol(move);
    const int tr = moveToRow(move), tc = moveToCol(move);
    const int captured = moveCaptured(move), promotion = movePromotion(move);
    // The fields of a corrupt move (a stale table entry, say) must not index outside the grid nor
    // name pieces that do not exist.
    if (!onBoard(fr, fc) || !onBoard(tr, tc)) return false;
    if (piece < WHITE_PAWN || piece > BLACK_KING || colourOf(piece) != sideToMove) return false;
    // Captured codes stop at BLACK_QUEEN, so a move that claims to take a king is refused; 0 means
    // no capture.
    if (captured != 0 && (captured > BLACK_QUEEN || captured < WHITE_PAWN || colourOf(captured) == sideToMove))
        return false;
    // A promotion needs a pawn reaching the other side's home row and a knight-to-queen code of
    // the mover's colour.
    if (promotion != 0 && (typeOf(piece) != PAWN || tr != homeRow(opposite(sideToMove)) || promotion < WHITE_KNIGHT ||
                           promotion > BLACK_QUEEN || colourOf(promotion) != colourOf(piece)))
        return false;
    if (squares[fr][fc] != piece) return false;
    if (isEnPassant(move)) {
        // The pawn taken en passant stands beside the from square.
        return typeOf(piece) == PAWN && squares[tr][tc] == EMPTY && squares[fr][tc] == captured;
    }
    // For an ordinary move the to square must hold exactly the captured code, so a non-capture
    // (captured 0) needs an empty square.
    return squares[tr][tc] == captured;
}

// Tells whether the moving piece would attack the enemy king from its to square. Only that piece
// is tested, so a check uncovered by leaving the from square is not found; kings and any other
// code fall to the default and give false.
bool Board::threatensKing(Move move) const {
    const int piece = movePiece(move), tr = moveToRow(move), tc = moveToCol(move);
    const int kr = sideToMove == WHITE ? blackKingRow : whiteKingRow;
    const int kc = sideToMove == WHITE ? blackKingCol : whiteKingCol;
    // The walks start at the king and pass over empty squares; the board still shows the position
    // before the move, so a slider counts only when its to square is occupied and first on the line.
    auto walkReaches = [&](int dr, int dc) {
        // The border (-1) is not EMPTY, so with a nonzero step the walk always stops inside the
        // grid.
        int r = kr + dr, c = kc + dc;
        while (squares[r][c] == EMPTY) {
            r += dr;
            c += dc;
        }
        return r == tr && c == tc;
    };
    auto orthogonal = [&]() {
        // Example: king on (5, 6), rook capturing on (5, 9): the walk goes right from (5, 7) and
        // is true when (5, 7) and (5, 8) are empty. Demanding different cols (or rows) keeps the
        // step nonzero.
        if (kr == tr && kc != tc) return walkReaches(0, sign(tc - kc));
        if (kc == tc && kr != tr) return walkReaches(sign(tr - kr), 0);
        return false;
    };
    auto diagonal = [&]() {
        // With equal row and col distances, tr == kr means the to square is the king's own, which
        // gives no direction to walk.
        if (absolute(tr - kr) != absolute(tc - kc) || tr == kr) return false;
        return walkReaches(sign(tr - kr), sign(tc - kc));
    };
    switch (piece) {
        case WHITE_PAWN:
            // A white pawn on row tr attacks row tr + 1 on both neighbouring cols; the border
            // makes tc - 1 and tc + 1 readable at the edges.
            return squares[tr + 1][tc + 1] == BLACK_KING || squares[tr + 1][tc - 1] == BLACK_KING;
        case BLACK_PAWN:
            return squares[tr - 1][tc + 1] == WHITE_KING || squares[tr - 1][tc - 1] == WHITE_KING;
        case WHITE_KNIGHT:
        case BLACK_KNIGHT:
            return (absolute(kc - tc) == 2 && absolute(kr - tr) == 1) ||
                   (absolute(kc - tc) == 1 && absolute(kr - tr) == 2);
        case WHITE_ROOK:
        case BLACK_ROOK:
            return orthogonal();
        case WHITE_BISHOP:
        case BLACK_BISHOP:
            return diagonal();
        case WHITE_QUEEN:
        case BLACK_QUEEN:
            return diagonal() || orthogonal();
        default:
            return false;
    }
}

// The current key is entry ply - 1 and is compared with every second earlier entry, the positions
// with the same side to move. Example: ply 9 compares entry 8 with 6, 4, 2 and 0. One earlier
// match is enough. Needs ply >= 1.
bool Board::isRepetition() const {
    const uint64_t key = keyHistory[ply - 1];
    for (int i = ply - 3; i >= 0; i -= 2)
        if (keyHistory[i] == key) return true;
    return false;
}

// (row, col) is the checking piece's square. Returns false as soon as the counts show a capture of
// it or a free king square; true only means the replies still have to be generated.
bool Board::mayBeMate(int row, int col) const {
    const bool white = sideToMove == WHITE;
    const AttackCount(*own)[12] = white ? whiteAttacks : blackAttacks;
    const AttackCount(*enemy)[12] = white ? blackAttacks : whiteAttacks;
    const int kr = white ? whiteKingRow : blackKingRow;
    const int kc = white ? whiteKingCol : blackKingCol;
    // Step 1. Can the checker be taken?
    if (own[row][col] > 0) {
        // Attacked and undefended: any of the attackers can take it.
        if (enemy[row][col] == 0) return false;
        const int distance = absolute(row - kr) > absolute(col - kc) ? absolute(row - kr) : absolute(col - kc);
        // The king cannot reach a checker two or more squares away, so an attacker here is another
        // piece, which may take even a defended checker.
        if (distance > 1) return false;
        // Next to the king with a second attacker, that other piece can take. With a count of 1
        // the only attacker may be the king, which cannot take a defended piece, so the test goes
        // on.
        if (own[row][col] > 1) return false;
    }
    // Step 2. Does the king have a free square?
    for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
            if (dr == 0 && dc == 0) continue;
            const int x = squares[kr + dr][kc + dc];
            // x > 0 leaves out the border; a square holding an enemy piece can be taken.
            const bool open = x == EMPTY || (x > 0 && colourOf(x) != sideToMove);
            if (open && enemy[kr + dr][kc + dc] == 0) return false;
        }
    // Step 3. Neither way out: the check may be mate, and the caller generates the replies to be sure.
    return true;
}

// Draw by material: false once either side's material is above 6.0 or a pawn, rook or queen is
// found; otherwise the knight and bishop counts decide.
bool Board::isInsufficientMaterial() const {
    if (whiteMaterial > 6.0f || blackMaterial > 6.0f) return false;
    int wN = 0, wB = 0, bN = 0, bB = 0;
    for (int r = ROW_1; r <= ROW_8; ++r)
        for (int c = COL_A; c <= COL_H; ++c) {
            switch (squares[r][c]) {
                case WHITE_PAWN:
                case BLACK_PAWN:
                case WHITE_ROOK:
                case BLACK_ROOK:
                case WHITE_QUEEN:
                case BLACK_QUEEN:
                    return false;
                case WHITE_KNIGHT:
                    ++wN;
                    break;
                case BLACK_KNIGHT:
                    ++bN;
                    break;
                case WHITE_BISHOP:
                    ++wB;
                    break;
                case BLACK_BISHOP:
                    ++bB;
                    break;
                default:
                    break;
            }
        }
    // Traced cases: K+N+N vs K+N has no bishops and is true; K+B vs K+N is one minor each and
    // true; K+N+N vs K+B is true by the two-knights test; K+B+N vs K passes none and is false, as
    // are two bishops of one side.
    if (wB >= 2 || bB >= 2) return false;
    if (wB == 0 && bB == 0) return true;
    if (wB + wN <= 1 && bB + bN <= 1) return true;
    if (wB == 0 && wN == 2 && bN == 0) return true;
    if (bB == 0 && bN == 2 && wN == 0) return true;
    return false;
}

// Dead when at most one knight or bishop stands besides the kings, or when the only minors are one
// bishop each on squares of the same colour.
bool Board::isDeadPosition() const {
    int minors = 0, whiteBishops = 0, blackBishops = 0;
    int bishopSquareColours = 0;  // bit 0: a bishop on a dark square, bit 1: on a light one
    // occupied &= occupied - 1 clears the lowest set bit and __builtin_ctzll gives that bit's
    // index, so each piece is visited once, a1 upwards.
    for (uint64_t occupied = occupancy(WHITE) | occupancy(BLACK); occupied != 0; occupied &= occupied - 1) {
        const int square = __builtin_ctzll(occupied);
        const int row = ROW_1 + (square >> 3), col = COL_A + (square & 7);
        const int piece = squares[row][col];
        switch (typeOf(piece)) {
            case KING:
                break;
            case KNIGHT:
                ++minors;
                break;
            case BISHOP:
                ++minors;
                ++(colourOf(piece) == WHITE ? whiteBishops : blackBishops);
                bishopSquareColours |= (row + col) % 2 == 0 ? 1 : 2;  // a1 (grid 2, 2) is dark
                break;
            default:
                return false;  // a pawn, rook or queen can always still mate
        }
    }
    if (minors <= 1) return true;
    // Example: white bishop on c1 (grid 2, 4) and black on f8 (9, 7): both sums are even, the mask
    // is 1 and the position is dead; with the black bishop on e8 (9, 6) the mask becomes 3 and it
    // is not.
    return minors == 2 && whiteBishops == 1 && blackBishops == 1 && bishopSquareColours != 3;
}

namespace {
// The counts of a table's playing area, two rows (16 squares, rising bit order) per register.
#if defined(__SSE2__)
inline __m128i rowPair(const AttackCount (*table)[12], int pair) {
    // A table row is 12 bytes, so the eight playing cols of a row are contiguous and one 8-byte
    // load reads them; the lower row fills the low half.
    const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&table[ROW_1 + 2 * pair][COL_A]));
    const __m128i high = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&table[ROW_1 + 2 * pair + 1][COL_A]));
    return _mm_unpacklo_epi64(low, high);
}
#endif
}  // namespace

uint64_t Board::attackedSquares(Colour by) const {
    const AttackCount(*attacks)[12] = by == WHITE ? whiteAttacks : blackAttacks;
#if defined(__SSE2__)
    uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        // A signed per-byte compare with zero marks squares with a positive count as 0xFF;
        // movemask turns the 16 bytes into 16 bits, byte i to bit i.
        const __m128i counted = _mm_cmpgt_epi8(rowPair(attacks, i), _mm_setzero_si128());
        // Pair i covers the rows 2i and 2i + 1 above row 1, so its 16 bits go to bits 16i upwards.
        mask |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(counted))) << (16 * i);
    }
    return mask;
#else
    uint64_t mask = 0;
    for (int square = 0; square < 64; ++square)
        if (attacks[ROW_1 + (square >> 3)][COL_A + (square & 7)] > 0) mask |= uint64_t{1} << square;
    return mask;
#endif
}

// attacked: squares `side` attacks; outnumbered: squares the other colour attacks more often;
// control: the sum over all squares of White's counts minus Black's, whichever side is asked,
// since own minus their is negated for Black.
Board::AttackSummary Board::attackSummary(Colour side) const {
    const AttackCount(*own)[12] = side == WHITE ? whiteAttacks : blackAttacks;
    const AttackCount(*their)[12] = side == WHITE ? blackAttacks : whiteAttacks;
    AttackSummary summary;
#if defined(__SSE2__)
    // The byte sums come from sums of absolute differences with zero: eight counts per half register.
    __m128i ownTotal = _mm_setzero_si128(), theirTotal = _mm_setzero_si128();
    for (int i = 0; i < 4; ++i) {
        const __m128i mine = rowPair(own, i), theirs = rowPair(their, i);
        const int shift = 16 * i;
        summary.attacked |=
            static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(mine, _mm_setzero_si128()))))
            << shift;
        summary.outnumbered |=
            static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(theirs, mine)))) << shift;
        // Lane totals build up over the four row pairs; the two lanes are joined only after the
        // loop.
        ownTotal = _mm_add_epi64(ownTotal, _mm_sad_epu8(mine, _mm_setzero_si128()));
        theirTotal = _mm_add_epi64(theirTotal, _mm_sad_epu8(theirs, _mm_setzero_si128()));
    }
    const __m128i difference = _mm_sub_epi64(ownTotal, theirTotal);
    // The low 32 bits of each 64-bit lane hold that lane's own-minus-their difference; adding the
    // two lanes gives the scalar loop's total.
    const int total = _mm_cvtsi128_si32(difference) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(difference, difference));
#else
    int total = 0;
    for (int square = 0; square < 64; ++square) {
        const int r = ROW_1 + (square >> 3), c = COL_A + (square & 7);
        if (own[r][c] > 0) summary.attacked |= uint64_t{1} << square;
        if (their[r][c] > own[r][c]) summary.outnumbered |= uint64_t{1} << square;
        total += own[r][c] - their[r][c];
    }
#endif
    summary.control = side == WHITE ? total : -total;
    return summary;
}
