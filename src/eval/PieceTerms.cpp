// King safety of the first stage and the board scan of the full evaluation. White-positive, in pawns,
// before the 0.25 scaling of the caller.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "board/Board.h"
#include "eval/EvalWeights.h"
#include "eval/Evaluator.h"

namespace {

// A file's pawn count becomes 0 or 1, so the shelter terms count files with pawns, not pawns.
int present(int count) { return count > 0 ? 1 : 0; }

#if defined(__SSE2__)
// Four signed bytes, lowest first, as four ints.
__m128i signedBytesToInts(int32_t bytes) {
    // The 32-bit value goes into the low lane. Unpacking each byte with itself twice copies it
    // into all four bytes of its 32-bit lane, and the arithmetic shift by 24 keeps the top copy
    // with its sign, so byte 0xFE becomes 0xFEFEFEFE and then -2.
    const __m128i b = _mm_cvtsi32_si128(bytes);
    const __m128i doubled = _mm_unpacklo_epi8(b, b);
    return _mm_srai_epi32(_mm_unpacklo_epi16(doubled, doubled), 24);
}
#endif

// Kings on the a- and h-files use their own column offset tables, and every other king uses
// kingZoneCols. The row offsets are chosen per colour by the caller.
const int* kingZoneColumns(int kingCol) {
    if (kingCol == COL_A) return kingZoneColsAFile;
    if (kingCol == COL_H) return kingZoneColsHFile;
    return kingZoneCols;
}

}  // namespace

// White's and Black's king terms are summed, each divided by phase, so phase must be non-zero.
// White's parts are built negative and Black's positive.
float Evaluator::kingSafetyTerm(float phase) const {
    const Board& b = *board;
    const PawnInfo& pi = pawnInfo;

    // White.
    float whiteKing;
    {
        const int kr = b.whiteKingRow, kc = b.whiteKingCol;
        // Either castling right keeps the king counted as not yet castled.
        const bool canCastle = b.castleWhiteShort || b.castleWhiteLong;
        // 1. Open king file.
        float ws = pi.whitePawnCount[kc - COL_A] > 0 ? 0.0f : -kingFileOpenPenalty;
        // 2. King still in the centre.
        if (kc >= COL_D && kc <= COL_F) {
            // A king on the d- to f-files with a castling right is charged by phase. One without
            // any right pays the fixed central penalty and also gets the shelter terms below, so
            // an f-file king without rights is charged by both.
            if (canCastle)
                ws -= phase * uncastledKingPenalty;
            else
                ws += -centralKingPenalty;
        }
        // 3. Castled (or never will be): shield and shelter files.
        if (!canCastle) {
            // shield counts white pawns on the three squares directly in front of the king.
            int shield = 0;
            for (int dc = -1; dc <= 1; ++dc)
                if (b.squares[kr + 1][kc + dc] == WHITE_PAWN) ++shield;
            if (shield < weakShieldPawns) ws += -weakShieldPenalty;
            // Kings on the f- to h-files count their own g- and h-files and the enemy's f- to
            // h-files; kings on the a- to c-files count three files of each side, and d- or e-file
            // kings get no shelter term. A king on g1 with white g- and h-pawns but no black pawn
            // on f to h loses 3 × missingShelterPawnPenalty × missingEnemyShelterShare.
            if (kc > COL_E) {
                const int own = present(pi.whitePawnCount[6]) + present(pi.whitePawnCount[7]);
                const int opp =
                    present(pi.blackPawnCount[5]) + present(pi.blackPawnCount[6]) + present(pi.blackPawnCount[7]);
                ws = (ws - static_cast<float>(2 - own) * missingShelterPawnPenalty) -
                     (static_cast<float>(3 - opp) * missingShelterPawnPenalty) * missingEnemyShelterShare;
            } else if (kc < COL_D) {
                const int own =
                    present(pi.whitePawnCount[0]) + present(pi.whitePawnCount[1]) + present(pi.whitePawnCount[2]);
                const int opp =
                    present(pi.blackPawnCount[0]) + present(pi.blackPawnCount[1]) + present(pi.blackPawnCount[2]);
                ws = (ws - static_cast<float>(3 - own) * missingShelterPawnPenalty) -
                     (static_cast<float>(3 - opp) * missingShelterPawnPenalty) * missingEnemyShelterShare;
            }
        }
        // 4. Enemy attacks on the king zone, less a share of the own defenders.
        const int* cols = kingZoneColumns(kc);
        // Each zone square that has at least one black attack and is not border adds black attacks
        // minus kingZoneDefenceWeight times White's attacks, weighted. Enough defenders make a
        // square's contribution positive.
        float a = 0.0f;
        for (int i = 0; i < kingZoneSize; ++i) {
            const int row = kr + kingZoneRowsWhite[i], col = kc + cols[i];
            const int attacks = b.blackAttacks[row][col];
            if (attacks > 0 && b.squares[row][col] != BORDER) {
                a -= (static_cast<float>(attacks) -
                      static_cast<float>(b.whiteAttacks[row][col]) * kingZoneDefenceWeight) *
                     kingZoneAttackWeight;
            }
            // Scaling the running sum here applies kingZoneFrontShare to the first
            // kingZoneFrontEntries entries only, while later entries are added unscaled. Moving
            // this line or reordering the zone tables changes the result.
            if (i == kingZoneFrontEntries - 1) a = a * kingZoneFrontShare;
        }
        // 5. Shelter and attacks combine: attacks hurt more where the shelter is already weak.
        whiteKing = ((a + ws) + (ws * kingSafetyCrossFactor) * a) / phase + 0.0f;
    }

    // Black, mirrored; its cross term is added with the same sign as White's.
    const int kr = b.blackKingRow, kc = b.blackKingCol;
    const bool canCastle = b.castleBlackShort || b.castleBlackLong;
    // Black's terms are built positive. The shield looks one row down, and the shelter uses the
    // same file indices as White's.
    float bs = pi.blackPawnCount[kc - COL_A] > 0 ? 0.0f : kingFileOpenPenalty;
    if (kc >= COL_D && kc <= COL_F) {
        if (canCastle)
            bs += phase * uncastledKingPenalty;
        else
            bs += centralKingPenalty;
    }
    if (!canCastle) {
        int shield = 0;
        for (int dc = -1; dc <= 1; ++dc)
            if (b.squares[kr - 1][kc + dc] == BLACK_PAWN) ++shield;
        if (shield < weakShieldPawns) bs += weakShieldPenalty;
        if (kc > COL_E) {
            const int own = present(pi.blackPawnCount[6]) + present(pi.blackPawnCount[7]);
            const int opp =
                present(pi.whitePawnCount[5]) + present(pi.whitePawnCount[6]) + present(pi.whitePawnCount[7]);
            bs = (static_cast<float>(2 - own) * missingShelterPawnPenalty + bs) +
                 (static_cast<float>(3 - opp) * missingShelterPawnPenalty) * missingEnemyShelterShare;
        } else if (kc < COL_D) {
            const int own =
                present(pi.blackPawnCount[0]) + present(pi.blackPawnCount[1]) + present(pi.blackPawnCount[2]);
            const int opp =
                present(pi.whitePawnCount[0]) + present(pi.whitePawnCount[1]) + present(pi.whitePawnCount[2]);
            bs = (static_cast<float>(3 - own) * missingShelterPawnPenalty + bs) +
                 (static_cast<float>(3 - opp) * missingShelterPawnPenalty) * missingEnemyShelterShare;
        }
    }
    const int* cols = kingZoneColumns(kc);
    float z = 0.0f;
    for (int i = 0; i < kingZoneSize; ++i) {
        const int row = kr + kingZoneRowsBlack[i], col = kc + cols[i];
        const int attacks = b.whiteAttacks[row][col];
        if (attacks > 0 && b.squares[row][col] != BORDER) {
            z += (static_cast<float>(attacks) - static_cast<float>(b.blackAttacks[row][col]) * kingZoneDefenceWeight) *
                 kingZoneAttackWeight;
        }
        if (i == kingZoneFrontEntries - 1) z = z * kingZoneFrontShare;
    }
    return ((z + bs) + (bs * kingSafetyCrossFactor) * z) / phase + whiteKing;
}

// This is called only for a knight in a corner: dr and dc point into the board, and r1/c1 and
// r2/c2 are its only two moves, b6 and c7 for a knight on a8. Trapped means the enemy attacks each
// of them at least as often as the knight's own side does.
bool Evaluator::knightTrapped(bool white, int row, int col) const {
    const Board& b = *board;
    const int dr = row == ROW_1 ? 1 : -1;
    const int dc = col == COL_A ? 1 : -1;
    const int r1 = row + 2 * dr, c1 = col + dc;
    const int r2 = row + dr, c2 = col + 2 * dc;
    if (white)
        return b.blackAttacks[r1][c1] >= b.whiteAttacks[r1][c1] && b.blackAttacks[r2][c2] >= b.whiteAttacks[r2][c2];
    return b.whiteAttacks[r1][c1] >= b.blackAttacks[r1][c1] && b.whiteAttacks[r2][c2] >= b.blackAttacks[r2][c2];
}

// This is called only for a rook in a corner. A remaining castling right that matches its column
// means the rook is not trapped.
bool Evaluator::rookTrapped(bool white, int row, int col) const {
    const Board& b = *board;
    if (col == LONG_CASTLE_ROOK_FROM && (white ? b.castleWhiteLong : b.castleBlackLong)) return false;
    if (col == SHORT_CASTLE_ROOK_FROM && (white ? b.castleWhiteShort : b.castleBlackShort)) return false;
    const int dr = row == ROW_1 ? 1 : -1;
    const int dc = col == COL_A ? 1 : -1;
    const int f = col - COL_A;
    const int ownPawns = white ? pawnInfo.whitePawnCount[f] : pawnInfo.blackPawnCount[f];
    if (ownPawns == 0 && b.squares[row + dr][col] == EMPTY) return false;  // it can leave along the file
    // Otherwise the rook is trapped when the square beside it towards the centre holds any piece,
    // or failing that, the square after it.
    if (b.squares[row][col + dc] != EMPTY) return true;
    return b.squares[row][col + 2 * dc] != EMPTY;
}

// This is called only for a white bishop on a7 or h7 and a black one on a2 or h2. inward is the b-
// or g-column, and r is one row towards the bishop's own side.
bool Evaluator::bishopTrapped(bool white, int row, int col) const {
    const Board& b = *board;
    const int inward = col == COL_A ? COL_B : COL_G;
    if (white) {
        // Bishop on a7/h7 cut off by a pawn on b6/g6 (or one about to go there).
        const int r = row - 1;
        // The bishop is trapped when the enemy covers that square at least as often as the
        // bishop's side, and an enemy pawn either stands there or stands beside the bishop with
        // its side to move.
        return b.blackAttacks[r][inward] >= b.whiteAttacks[r][inward] &&
               (b.squares[r][inward] == BLACK_PAWN || (b.squares[row][inward] == BLACK_PAWN && b.sideToMove == BLACK));
    }
    const int r = row + 1;
    return b.whiteAttacks[r][inward] >= b.blackAttacks[r][inward] &&
           (b.squares[r][inward] == WHITE_PAWN || (b.squares[row][inward] == WHITE_PAWN && b.sideToMove == WHITE));
}

// Starting from p1, this adds the piece terms, the threat term, control, centre control, bishop
// pairs and, outside the endgame, pawn storms and fianchetto holes. It also writes
// threatenedCount, threatenedExcess, enemyPieceAttacked and trace.
float Evaluator::boardScan(float p1, float phase, bool endgame) {
    const Board& b = *board;
    const PawnInfo& pi = pawnInfo;
    float p = p1;
    float centre = 0.0f;
    bool whiteBishopOdd = false, whiteBishopEven = false, blackBishopOdd = false, blackBishopEven = false;
    // lastRookRow -1 means no rook has been seen yet. A rook of either colour becomes the last
    // rook, but only white rooks look back at it.
    int lastRookRow = -1, lastRookCol = -1;
    bool rooksConnected = false;

    // 1. Square control over the whole board (the attack tables' totals), centre control over the centre
    // squares (the only ones with a centre weight: adding the others' zero products would change no sum) in
    // square order.
    const Colour us = b.sideToMove;
    // The summary supplies the control total and the outnumbered and attacked square masks used in
    // the threat step.
    const Board::AttackSummary attacks = b.attackSummary(us);
    const int control = attacks.control;
#if defined(__SSE2__)
    // The sixteen products are formed four at a time (the same single roundings), then added one by one.
    float products[16];
    // Each row's four attack counts for columns c to f are read as one 32-bit word, so the entries
    // are treated as signed bytes lying next to each other in a row. The differences are exact
    // integers, so each product matches the fallback loop's.
    for (int k = 0; k < 4; ++k) {
        int32_t whiteRow, blackRow;
        std::memcpy(&whiteRow, &b.whiteAttacks[ROW_3 + k][COL_C], sizeof whiteRow);
        std::memcpy(&blackRow, &b.blackAttacks[ROW_3 + k][COL_C], sizeof blackRow);
        const __m128i difference = _mm_sub_epi32(signedBytesToInts(whiteRow), signedBytesToInts(blackRow));
        const __m128 weights = _mm_loadu_ps(&centreWeight[ROW_3 + k][COL_C]);
        _mm_storeu_ps(products + 4 * k, _mm_mul_ps(weights, _mm_cvtepi32_ps(difference)));
    }
    // Summing in array order visits rows 3 to 6 and columns c to f in the same sequence as the
    // fallback loop, so both builds give the same float.
    for (const float product : products) centre += product;
#else
    for (int row = ROW_3; row <= ROW_6; ++row)
        for (int col = COL_C; col <= COL_F; ++col)
            centre += centreWeight[row][col] * static_cast<float>(b.whiteAttacks[row][col] - b.blackAttacks[row][col]);
#endif

    // 2. Threats, which only count: pieces of the side to move attacked more often than defended, and whether
    // the side to move attacks an enemy piece. Kings take no part.
    const uint64_t kings = b.pieces(KING);
    {
        // own and their select the attack tables of the side to move and of its opponent.
        const AttackCount(*own)[12] = us == WHITE ? b.whiteAttacks : b.blackAttacks;
        const AttackCount(*their)[12] = us == WHITE ? b.blackAttacks : b.whiteAttacks;
        int count = 0, excess = 0;
        // The loop covers the non-king pieces of the side to move on squares in the outnumbered
        // mask. Bit 0 is a1 and each row takes eight bits, as the row and column below show.
        for (uint64_t m = b.occupancy(us) & ~kings & attacks.outnumbered; m != 0; m &= m - 1) {
            const int square = __builtin_ctzll(m);
            const int row = ROW_1 + (square >> 3), col = COL_A + (square & 7);
            ++count;
            // For each such piece, excess adds how many more attacks the opponent has on its
            // square than the side to move.
            excess += their[row][col] - own[row][col];
        }
        threatenedCount = count;
        threatenedExcess = excess;
        // enemyPieceAttacked is only ever raised to 1 here. After the scan a leftover -1 becomes
        // 0, and any other earlier value stays.
        if ((b.occupancy(opposite(us)) & ~kings & attacks.attacked) != 0) enemyPieceAttacked = 1;
    }

    // 3. Piece terms of the squares that have any (knights, bishops, rooks, and pawns of the c- to f-files
    // that have left home), in square order (a1 .. h1, a2 .. h8) so that they reach p in the order they
    // always did.
    constexpr uint64_t centreFiles = 0x3C3C3C3C3C3C3C3CULL;
    // These are the bits of a1, h1, a8 and h8; knights and rooks get their trapped tests only on
    // these squares.
    constexpr uint64_t corners = 0x8100000000000081ULL;
    // The mask holds all knights, bishops and rooks, plus c- to f-file pawns off their first two
    // rows: White's excluding rows 1 and 2, Black's excluding rows 7 and 8. Taking the lowest bit
    // first gives the a1..h1, a2..h8 order.
    const uint64_t withTerms = b.pieces(KNIGHT) | b.pieces(BISHOP) | b.pieces(ROOK) |
                               (b.pieces(WHITE, PAWN) & centreFiles & ~0x000000000000FFFFULL) |
                               (b.pieces(BLACK, PAWN) & centreFiles & ~0xFFFF000000000000ULL);
    for (uint64_t m = withTerms; m != 0; m &= m - 1) {
        const int square = __builtin_ctzll(m);
        const int row = ROW_1 + (square >> 3), col = COL_A + (square & 7);
        const int piece = b.squares[row][col];
        const int f = col - COL_A;
        const bool corner = ((corners >> square) & 1) != 0;
        switch (piece) {
            case WHITE_PAWN: {
                p += static_cast<float>(row - ROW_2) * pawnAdvanceStep;
                const int next = b.squares[row + 1][col];
                // When the square ahead holds no pawn, the bonus is given if no black pawn stands
                // two rows ahead on an adjacent file, where it would attack the stop square, or
                // else if a white pawn stands beside this one. Pieces ahead do not block.
                if (next != WHITE_PAWN && next != BLACK_PAWN) {
                    if (b.squares[row + 2][col - 1] != BLACK_PAWN && b.squares[row + 2][col + 1] != BLACK_PAWN)
                        p += freePawnAdvanceBonus;
                    else if (b.squares[row][col - 1] == WHITE_PAWN || b.squares[row][col + 1] == WHITE_PAWN)
                        p += freePawnAdvanceBonus;
                }
                break;
            }
            case BLACK_PAWN: {
                // Black's advance counts from the seventh row and is subtracted, and the
                // stop-square tests mirror White's.
                p -= static_cast<float>(ROW_7 - row) * pawnAdvanceStep;
                const int next = b.squares[row - 1][col];
                if (next != WHITE_PAWN && next != BLACK_PAWN) {
                    if (b.squares[row - 2][col - 1] != WHITE_PAWN && b.squares[row - 2][col + 1] != WHITE_PAWN)
                        p += -freePawnAdvanceBonus;
                    else if (b.squares[row][col - 1] == BLACK_PAWN || b.squares[row][col + 1] == BLACK_PAWN)
                        p += -freePawnAdvanceBonus;
                }
                break;
            }
            case WHITE_KNIGHT:
                p += knightTableWhite[row][col];
                // defendedPieceBonus needs only one own attack on the square, however many the
                // enemy has.
                if (b.whiteAttacks[row][col] > 0) p += defendedPieceBonus;
                if (corner && knightTrapped(true, row, col)) p += -trappedPiecePenalty;
                break;
            case BLACK_KNIGHT:
                p -= knightTableBlack[row][col];
                if (b.blackAttacks[row][col] > 0) p -= defendedPieceBonus;
                if (corner && knightTrapped(false, row, col)) p += trappedPiecePenalty;
                break;
            case WHITE_BISHOP:
                // Each occupied square diagonally in front, by any piece of either colour, costs
                // blockedBishopPenalty.
                if (b.squares[row + 1][col - 1] != EMPTY) p += -blockedBishopPenalty;
                if (b.squares[row + 1][col + 1] != EMPTY) p += -blockedBishopPenalty;
                p += bishopTableWhite[row][col];
                if (b.whiteAttacks[row][col] > 0) p += defendedPieceBonus;
                if (row == ROW_7 && (col == COL_A || col == COL_H) && bishopTrapped(true, row, col))
                    p += -trappedPiecePenalty;
                // The parity of row + col tells the bishop's square colour apart. Both parities
                // for one side give the bishop pair, and the flags also feed the fianchetto test.
                if ((row + col) % 2 == 1)
                    whiteBishopOdd = true;
                else
                    whiteBishopEven = true;
                break;
            case BLACK_BISHOP:
                if (b.squares[row - 1][col - 1] != EMPTY) p += blockedBishopPenalty;
                if (b.squares[row - 1][col + 1] != EMPTY) p += blockedBishopPenalty;
                p -= bishopTableBlack[row][col];
                if (b.blackAttacks[row][col] > 0) p -= defendedPieceBonus;
                if (row == ROW_2 && (col == COL_A || col == COL_H) && bishopTrapped(false, row, col))
                    p += trappedPiecePenalty;
                if ((row + col) % 2 == 1)
                    blackBishopOdd = true;
                else
                    blackBishopEven = true;
                break;
            case WHITE_ROOK: {
                if (b.whiteAttacks[row][col] > 0) p += defendedPieceBonus;
                if (corner && rookTrapped(true, row, col)) p += -trappedRookPenalty;
                // Connection with the rook seen last (scanned earlier: lower row, or same row to the left).
                if (lastRookRow > 0) {
                    bool connected = false;
                    if (lastRookRow == row) {
                        // Walking left, empty squares are skipped, and so is a white queen except
                        // on the first row. The first other piece decides, and the rooks are
                        // connected only if it is a white rook.
                        for (int c = col - 1; c >= lastRookCol; --c) {
                            const int s = b.squares[row][c];
                            if (s == EMPTY || (s == WHITE_QUEEN && row != ROW_1)) continue;
                            connected = s == WHITE_ROOK;
                            break;
                        }
                    } else if (lastRookCol == col) {
                        // Walking down the file, a white queen is skipped on every row.
                        for (int r = row - 1; r >= lastRookRow; --r) {
                            const int s = b.squares[r][col];
                            if (s == EMPTY || s == WHITE_QUEEN) continue;
                            connected = s == WHITE_ROOK;
                            break;
                        }
                    }
                    if (connected) {
                        p += connectedRooksBonus;
                        rooksConnected = true;
                    } else if (row == ROW_1 && lastRookRow == ROW_1) {
                        p += -backRankRooksPenalty;
                    }
                }
                // rooksConnected stays true once any white pair has connected, so a later
                // seventh-row rook also gets the connected bonus.
                if (row == ROW_7 && (b.blackKingRow == ROW_8 || endgame)) {
                    p += rookOnSeventhBonus;
                    if (rooksConnected) p += connectedRooksOnSeventhBonus;
                }
                // An open file here means no white pawn on it, though black pawns are allowed.
                // Otherwise a passer of either colour ahead of the rook on its file gives the
                // behind-passer bonus.
                if (pi.whitePawnCount[f] == 0)
                    p += rookOpenFileBonus;
                else if ((pi.whitePassed[f] && pi.whiteFrontRow[f] > row) ||
                         (pi.blackPassed[f] && pi.blackFrontRow[f] < row))
                    p += rookBehindPasserBonus;
                lastRookRow = row;
                lastRookCol = col;
                break;
            }
            // Black rooks get no connection terms but still become the last rook for the next
            // white rook.
            case BLACK_ROOK:
                if (b.blackAttacks[row][col] > 0) p -= defendedPieceBonus;
                if (corner && rookTrapped(false, row, col)) p += trappedRookPenalty;
                if (row == ROW_2 && (b.whiteKingRow == ROW_1 || endgame)) p -= rookOnSeventhBonus;
                if (pi.blackPawnCount[f] == 0)
                    p -= rookOpenFileBonus;
                else if ((pi.blackPassed[f] && pi.blackFrontRow[f] < row) ||
                         (pi.whitePassed[f] && pi.whiteFrontRow[f] > row))
                    p -= rookBehindPasserBonus;
                lastRookRow = row;
                lastRookCol = col;
                break;
            default:
                break;
        }
    }
    if (enemyPieceAttacked == -1) enemyPieceAttacked = 0;
    trace.scanPieces = p;

    // Threat term: pieces of the side to move that hang, by number and by surplus attackers.
    const int n = threatenedCount, s = threatenedExcess;
    float t = 0.0f;
    if (n > 0) {
        // The division truncates: 5 surplus attacks over 2 pieces give a share of 2. threatBase is
        // indexed by the count capped at 4, and index 0 is never read because n is at least 1.
        const int share = s / n;  // integer division
        t = (static_cast<float>(share) * threatAverageExcessWeight + threatBase[n < 4 ? n : 4]) +
            static_cast<float>(s) * threatExcessWeight;
    }
    // The term counts against the side to move, so it is subtracted with White to move and added
    // with Black to move.
    float threat = b.sideToMove == WHITE ? 0.0f - t : 0.0f + t;
    // A hanging piece weighs double while a king is in check (only Black's term is positive).
    if (threat > 0.0f && b.isInCheck()) threat = threat + threat;
    trace.threat = threat;

    // The terms are added in this order: control share, then threat plus pieces, then centre.
    p = ((static_cast<float>(control) / controlDivisor) + (threat + p)) + centre;

    // Bishop pairs.
    if (whiteBishopOdd && whiteBishopEven) p += phase * bishopPairBonus;
    if (blackBishopOdd && blackBishopEven) p -= phase * bishopPairBonus;

    if (!endgame) {
        // Pawn storms against a king on the other wing.
        if (std::abs(b.whiteKingCol - b.blackKingCol) > 2) {
            // Each side storms the three files of the enemy king's wing. With White's king to the
            // right of Black's, White's pawns on the a- to c-files count and Black's on the f- to
            // h-files, and the reverse otherwise. Only files with a pawn count, by the leading
            // pawn's advance from its second row.
            const int whiteFrom = b.whiteKingCol > b.blackKingCol ? 0 : 5;
            const int blackFrom = b.whiteKingCol > b.blackKingCol ? 5 : 0;
            for (int g = whiteFrom; g < whiteFrom + 3; ++g)
                if (pi.whitePawnCount[g] > 0) p += static_cast<float>(pi.whiteFrontRow[g] - ROW_2) * pawnStormStep;
            for (int g = blackFrom; g < blackFrom + 3; ++g)
                if (pi.blackPawnCount[g] > 0) p -= static_cast<float>(ROW_7 - pi.blackFrontRow[g]) * pawnStormStep;
        }
        // Fianchetto holes: the g- (b-) pawn gone on the king's wing without the bishop to cover it.
        if ((b.whiteKingCol > COL_E || b.castleWhiteShort) && b.squares[ROW_2][COL_G] != WHITE_PAWN && !whiteBishopOdd)
            p -= fianchettoHolePenalty / phase;
        else if ((b.whiteKingCol < COL_D || b.castleWhiteLong) && b.squares[ROW_2][COL_B] != WHITE_PAWN &&
                 !whiteBishopEven)
            p -= fianchettoHolePenalty / phase;
        // Because of the else, each side is charged for at most one wing, and the penalty is
        // divided by phase. Black's short-side test needs no even-parity bishop, while White's
        // needs no odd-parity one.
        if ((b.blackKingCol > COL_E || b.castleBlackShort) && b.squares[ROW_7][COL_G] != BLACK_PAWN && !blackBishopEven)
            p += fianchettoHolePenalty / phase;
        else if ((b.blackKingCol < COL_D || b.castleBlackLong) && b.squares[ROW_7][COL_B] != BLACK_PAWN &&
                 !blackBishopOdd)
            p += fianchettoHolePenalty / phase;
    }
    return p;
}
