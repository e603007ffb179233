// Pawn structure, passed-pawn extras and the endgame king term with the pure pawn-ending rules.
// All values are White-positive, in pawns.
#include <cstdlib>

#include "board/Board.h"
#include "eval/EvalWeights.h"
#include "eval/Evaluator.h"

namespace {

// Endgame: a passer whose path to promotion is empty and not more strongly covered by the enemy.
// Blockade: an enemy piece right in front of it.
void addWhitePasserExtras(const Board& b, const PawnInfo& pi, int f, float phase, bool endgame, float& extra) {
    // The passer's leading pawn is judged: r is its row and c its board column. Like the Black
    // helper, it adds to extra rather than setting it, so the caller's running total is kept.
    const int r = pi.whiteFrontRow[f];
    const int c = f + COL_A;
    // The loop walks forward from the stop square while each square is empty and White attacks it
    // at least as often as Black. It ends at the first square that fails, so a row above ROW_8
    // means the whole path to promotion passed.
    if (endgame) {
        int row = r + 1;
        while (b.squares[row][c] == EMPTY && b.whiteAttacks[row][c] >= b.blackAttacks[row][c]) ++row;
        // The bonus grows by freePathStep per row beyond the second and is scaled by phase: a free
        // passer on the sixth row earns four steps, one on the second row none.
        if (row > ROW_8) extra += (static_cast<float>(r - ROW_2) * freePathStep) * phase;
    }
    // This is checked in every phase: any black piece on the square directly ahead, pawn or not,
    // costs the fixed blockade penalty.
    if (isBlackPiece(b.squares[r + 1][c])) extra += -blockedPasserPenalty;
}

// This mirrors the White helper. The path runs down the board, White's coverage must not exceed
// Black's, and the bonus, counted from the seventh row, is subtracted.
void addBlackPasserExtras(const Board& b, const PawnInfo& pi, int f, float phase, bool endgame, float& extra) {
    const int r = pi.blackFrontRow[f];
    const int c = f + COL_A;
    if (endgame) {
        int row = r - 1;
        while (b.squares[row][c] == EMPTY && b.blackAttacks[row][c] >= b.whiteAttacks[row][c]) --row;
        if (row < ROW_1) extra -= (static_cast<float>(ROW_7 - r) * freePathStep) * phase;
    }
    // A white piece on the square below the black passer blockades it, which favours White.
    if (isWhitePiece(b.squares[r - 1][c])) extra += blockedPasserPenalty;
}

}  // namespace

// Only files with a passer are visited, by clearing the lowest set bit each round. A file never
// holds passers of both colours, since each flag requires the other colour to have no pawn there,
// so exactly one helper runs per visited file.
void Evaluator::addAllPasserExtras(float phase, bool endgame, float& extra) const {
    for (unsigned files = pawnInfo.passedFiles; files != 0; files &= files - 1) {
        const int f = __builtin_ctz(files);
        if (pawnInfo.whitePassed[f]) addWhitePasserExtras(*board, pawnInfo, f, phase, endgame, extra);
        if (pawnInfo.blackPassed[f]) addBlackPasserExtras(*board, pawnInfo, f, phase, endgame, extra);
    }
}

// Only the cached per-file analysis and a few board squares are read, so pawnInfo must match the
// board. Each file contributes its terms in a fixed order, White positive.
float Evaluator::pawnStructure(float phase) const {
    const Board& b = *board;
    const PawnInfo& pi = pawnInfo;
    float s = 0.0f;
    for (int f = 0; f < 8; ++f) {
        // 1. White doubled or tripled.
        if (pi.whitePawnCount[f] == 2)
            s -= doubledPawnPenalty;
        else if (pi.whitePawnCount[f] > 2)
            s -= tripledPawnPenalty;

        // 2. White isolated or backward (the edge files have no such pawns).
        if (f >= 1 && f <= 6 && pi.whitePawnCount[f] > 0) {
            bool backward = false;
            // A pawn whose neighbours both hold pawns is never backward. With only the left
            // neighbour occupied, backward means that neighbour has a single pawn ahead of this
            // file's front pawn; pawns on c4 and d3 with the e-file empty make the d-pawn
            // backward.
            if (pi.whitePawnCount[f - 1] > 0) {
                backward = pi.whitePawnCount[f + 1] == 0 && pi.whitePawnCount[f - 1] == 1 &&
                           pi.whiteFrontRow[f - 1] > pi.whiteFrontRow[f];
            } else if (pi.whitePawnCount[f + 1] == 0) {
                // Neither neighbour has a white pawn, so the file is isolated, with the extra
                // charge when it holds two or more pawns. Isolated pawns are never also counted as
                // backward.
                s -= (pi.whitePawnCount[f] >= 2 ? isolatedDoubledExtra : 0.0f) + isolatedPawnPenalty;
            } else {
                // Only the right neighbour is occupied; the test is the same, using that file's
                // single pawn.
                backward = pi.whitePawnCount[f + 1] == 1 && pi.whiteFrontRow[f + 1] > pi.whiteFrontRow[f];
            }
            if (backward) {
                s -= backwardPawnPenalty;
                // ahead is the stop square of the front pawn. A file's board column is f + 2, so f
                // + 3 and f + 1 are the neighbouring columns, and a black pawn on either attacks
                // the backward pawn.
                const int ahead = pi.whiteFrontRow[f] + 1;
                if (b.squares[ahead][f + 3] == BLACK_PAWN || b.squares[ahead][f + 1] == BLACK_PAWN)
                    s -= backwardAttackedPenalty;
                // There is an extra charge when no black pawn shares the file.
                if (pi.blackPawnCount[f] == 0) s -= backwardOpenFilePenalty;
            }
        }

        // 3. Black isolated or backward, mirrored.
        if (f >= 1 && f <= 6 && pi.blackPawnCount[f] > 0) {
            bool backward = false;
            // These are the same three cases as for White. For Black, ahead means a lower row, so
            // a neighbour's pawn is further advanced when its front row is smaller.
            if (pi.blackPawnCount[f - 1] > 0) {
                backward = pi.blackPawnCount[f + 1] == 0 && pi.blackPawnCount[f - 1] == 1 &&
                           pi.blackFrontRow[f - 1] < pi.blackFrontRow[f];
            } else if (pi.blackPawnCount[f + 1] == 0) {
                s += (pi.blackPawnCount[f] >= 2 ? isolatedDoubledExtra : 0.0f) + isolatedPawnPenalty;
            } else {
                backward = pi.blackPawnCount[f + 1] == 1 && pi.blackFrontRow[f + 1] < pi.blackFrontRow[f];
            }
            if (backward) {
                s += backwardPawnPenalty;
                const int ahead = pi.blackFrontRow[f] - 1;
                // A white pawn diagonally below the black front pawn attacks it.
                if (b.squares[ahead][f + 3] == WHITE_PAWN || b.squares[ahead][f + 1] == WHITE_PAWN)
                    s += backwardAttackedPenalty;
                if (pi.whitePawnCount[f] == 0) s += backwardOpenFilePenalty;
            }
        }

        // 4. White passer: value per row, connected neighbour, then the piece-dependent extras.
        if (pi.whitePassed[f]) {
            const int r = pi.whiteFrontRow[f];
            // Only the leading pawn of the file is valued, at (r - ROW_1) passedPawnStep units
            // times phase, so a passer on the fifth row is worth four units.
            s += (static_cast<float>(r - ROW_1) * passedPawnStep) * phase;
            // Connection is tested only with the file to the right, so each adjacent pair of
            // passers is counted once, on its left file. The bonus grows linearly with the two
            // front rows summed and is multiplied by connectedPasserFactor twice, then by phase
            // and connectedPasserShare.
            if (f < 7 && pi.whitePassed[f + 1]) {
                s += (((static_cast<float>((r + pi.whiteFrontRow[f + 1]) - 4) * connectedPasserFactor) *
                       connectedPasserFactor) *
                      phase) *
                     connectedPasserShare;
            }
        }

        // 5. Black doubled or tripled.
        if (pi.blackPawnCount[f] == 2)
            s += doubledPawnPenalty;
        else if (pi.blackPawnCount[f] > 2)
            s += tripledPawnPenalty;

        // 6. Black passer.
        if (pi.blackPassed[f]) {
            const int r = pi.blackFrontRow[f];
            s -= (static_cast<float>(ROW_8 - r) * passedPawnStep) * phase;
            if (f < 7 && pi.blackPassed[f + 1]) {
                // (18 - r) - blackFrontRow[f + 1] plays the part of White's row sum minus 4 and
                // rises as the black pair advances down the board.
                s -= (((static_cast<float>((18 - r) - pi.blackFrontRow[f + 1]) * connectedPasserFactor) *
                       connectedPasserFactor) *
                      phase) *
                     connectedPasserShare;
            }
        }
    }
    return s;
}

// For a White pawn, n = 9 - row is the column allowance. Black's king catches the pawn when it is
// within n columns and on the pawn's row or above; with Black to move, one more column and one row
// behind are allowed. True means the pawn can be caught; other pieces and blocking pawns are
// ignored.
bool Evaluator::insideSquare(bool whitePawn, int col, int row) const {
    const Board& b = *board;
    if (whitePawn) {
        const int n = 9 - row;
        if (b.sideToMove == WHITE) return std::abs(b.blackKingCol - col) <= n && b.blackKingRow >= row;
        return std::abs(b.blackKingCol - col) <= n + 1 && b.blackKingRow >= row - 1;
    }
    // For a Black pawn, the allowance is row - 1 columns with White to move and row - 2 with Black
    // to move. Each is paired with its own limit on the white king's row.
    if (b.sideToMove == WHITE) return std::abs(b.whiteKingCol - col) <= row - 1 && b.whiteKingRow <= row - 1;
    return std::abs(b.whiteKingCol - col) <= row - 2 && b.whiteKingRow <= row;
}

// Only direct opposition on a file or row, with one square between the kings, is counted; diagonal
// and distant opposition give 0. The result is +1 when White holds it and -1 when Black does.
int Evaluator::oppositionSign() const {
    const Board& b = *board;
    const bool opposed = (b.whiteKingCol == b.blackKingCol && std::abs(b.whiteKingRow - b.blackKingRow) == 2) ||
                         (b.whiteKingRow == b.blackKingRow && std::abs(b.whiteKingCol - b.blackKingCol) == 2);
    if (!opposed) return 0;
    return b.sideToMove == WHITE ? -1 : 1;  // the side not to move holds the opposition
}

// King activity is combined with the defending king's stand against a lone passer. For
// king-and-pawn endings only, win rules are added that can replace the whole result.
float Evaluator::endgameKingTerm() const {
    const Board& b = *board;
    const PawnInfo& pi = pawnInfo;
    const Colour toMove = b.sideToMove;

    // 1. King activity, only against little enemy material; weaker without any pawns.
    float k = 0.0f;
    // Material minus the pawn count is the material of the pieces. When Black's is within
    // kingActivityMaterialLimit, White's king earns centreSource at its square times the weight,
    // and the same holds the other way for Black.
    if (b.blackMaterial - static_cast<float>(pi.blackPawnTotal) <= kingActivityMaterialLimit)
        k = static_cast<float>(centreSource[b.whiteKingRow][b.whiteKingCol]) * kingActivityWeight + 0.0f;
    if (b.whiteMaterial - static_cast<float>(pi.whitePawnTotal) <= kingActivityMaterialLimit)
        k -= static_cast<float>(centreSource[b.blackKingRow][b.blackKingCol]) * kingActivityWeight;
    // With no pawn left at all, the combined activity term is scaled by kingActivityNoPawnsFactor.
    if (pi.whitePawnTotal + pi.blackPawnTotal == 0) k = k * kingActivityNoPawnsFactor;

    // 2. Passers of each side.
    int nW = 0, lastW = 0, nB = 0, lastB = 0;
    // nW and nB count passers per colour. lastW and lastB keep the highest passed file, which
    // identifies the passer only where the count is 1, as in every later use.
    for (int f = 0; f < 8; ++f) {
        if (pi.whitePassed[f]) {
            ++nW;
            lastW = f;
        }
        if (pi.blackPassed[f]) {
            ++nB;
            lastB = f;
        }
    }

    // 3. A lone passer against none: the defending king in front of it holds it back.
    if (nW == 1 && nB == 0) {
        // Black's king is tested against White's lone passer only while Black has no passer of its
        // own; Black may still have other pawns. Standing on the stop square costs the larger
        // penalty; being on that row or beyond within one column costs the smaller one.
        const int r = pi.whiteFrontRow[lastW], c = lastW + COL_A;
        if (b.blackKingRow == r + 1 && b.blackKingCol == c)
            k -= kingOnPasserPathPenalty;
        else if (b.blackKingRow >= r + 1 && std::abs(b.blackKingCol - c) < 2)
            k -= kingNearPasserPathPenalty;
    } else if (nB == 1 && nW == 0) {
        const int r = pi.blackFrontRow[lastB], c = lastB + COL_A;
        if (b.whiteKingRow == r - 1 && b.whiteKingCol == c)
            k += kingOnPasserPathPenalty;
        else if (b.whiteKingRow <= r - 1 && std::abs(b.whiteKingCol - c) < 2)
            k += kingNearPasserPathPenalty;
    }

    // 4. Pure pawn endings (nothing but kings and pawns).
    if (b.whiteMaterial != static_cast<float>(pi.whitePawnTotal) ||
        b.blackMaterial != static_cast<float>(pi.blackPawnTotal))
        return k;

    // From here on, each side's material equals its pawn count, so only kings and pawns remain,
    // and the lone-passer cases can overwrite k entirely.
    if (nW == 1 && nB == 0) {
        // 5. White's lone passer.
        const int p = pi.whiteFrontRow[lastW], c = lastW + COL_A;
        // distW and distB are the kings' row-plus-column distances to the passer's front square.
        const int distW = std::abs(b.whiteKingRow - p) + std::abs(b.whiteKingCol - c);
        const int distB = std::abs(b.blackKingRow - p) + std::abs(b.blackKingCol - c);
        const bool rookPawn = lastW == 0 || lastW == 7;
        // Outside the square, the passer is counted as running home, whichever king is nearer.
        if (!insideSquare(true, c, p)) {
            k += unstoppablePawnBonus;
        } else if (!rookPawn && (distW < distB || (distW == distB && toMove == WHITE))) {
            // This is reached for a non-rook passer inside the square when White's king is nearer,
            // or equally near with White to move. o requires White to hold the opposition with the
            // square above its king empty.
            const bool o = oppositionSign() == 1 && b.squares[b.whiteKingRow + 1][b.whiteKingCol] == EMPTY;
            const bool k6 = b.whiteKingRow == ROW_6;
            bool key = false;
            // The key squares are the three squares two rows in front of the pawn. One counts when
            // White's king stands on it, or when White attacks it exactly once and Black not at
            // all.
            for (int dc = -1; dc <= 1; ++dc) {
                const int row = p + 2, col = c + dc;
                if ((b.whiteKingRow == row && b.whiteKingCol == col) ||
                    (b.whiteAttacks[row][col] == 1 && b.blackAttacks[row][col] == 0))
                    key = true;
            }
            // With White's king above the pawn's row, any of the three conditions wins; otherwise
            // both the opposition and a king on the sixth row are needed. King e5 with the
            // opposition wins against a pawn on e4, while king e6 beside a pawn on d6 needs both.
            const bool won = b.whiteKingRow > p ? (o || key || k6) : (o && k6);
            if (won) k += unstoppablePawnBonus;
        }
        // The rook pawn is won only if the attacking king reaches the corner area first; this is
        // checked also for a passer outside the defending king's square.
        if (rookPawn && distW < distB) {
            const int targetRow = ROW_7, targetCol = lastW == 0 ? COL_B : COL_G;
            const int toW = std::abs(b.whiteKingRow - targetRow) + std::abs(b.whiteKingCol - targetCol);
            const int toB = std::abs(b.blackKingRow - targetRow) + std::abs(b.blackKingCol - targetCol);
            if (toW < toB) k += unstoppablePawnBonus;
        }
        // Any total below pawnEndingWonThreshold, including the activity and passer-path terms, is
        // replaced by the fixed value -pawnEndingNotWonValue.
        if (k < pawnEndingWonThreshold) k = -pawnEndingNotWonValue;
    } else if (nW == 0 && nB == 1) {
        // 6. Black's lone passer, mirrored.
        const int p = pi.blackFrontRow[lastB], c = lastB + COL_A;
        const int distW = std::abs(b.whiteKingRow - p) + std::abs(b.whiteKingCol - c);
        const int distB = std::abs(b.blackKingRow - p) + std::abs(b.blackKingCol - c);
        const bool rookPawn = lastB == 0 || lastB == 7;
        if (!insideSquare(false, c, p)) {
            k -= unstoppablePawnBonus;
        } else if (!rookPawn && (distB < distW || (distB == distW && toMove == BLACK))) {
            const bool o = oppositionSign() == -1 && b.squares[b.blackKingRow - 1][b.blackKingCol] == EMPTY;
            const bool k3 = b.blackKingRow == ROW_3;
            bool key = false;
            for (int dc = -1; dc <= 1; ++dc) {
                const int row = p - 2, col = c + dc;
                if ((b.blackKingRow == row && b.blackKingCol == col) ||
                    (b.blackAttacks[row][col] == 1 && b.whiteAttacks[row][col] == 0))
                    key = true;
            }
            const bool won = b.blackKingRow < p ? (o || key || k3) : (o && k3);
            if (won) k -= unstoppablePawnBonus;
        }
        if (rookPawn && distB < distW) {
            const int targetRow = ROW_2, targetCol = lastB == 0 ? COL_B : COL_G;
            const int toW = std::abs(b.whiteKingRow - targetRow) + std::abs(b.whiteKingCol - targetCol);
            const int toB = std::abs(b.blackKingRow - targetRow) + std::abs(b.blackKingCol - targetCol);
            if (toB < toW) k -= unstoppablePawnBonus;
        }
        // This mirrors White's rule: any total above -pawnEndingWonThreshold becomes
        // pawnEndingNotWonValue.
        if (k > -pawnEndingWonThreshold) k = pawnEndingNotWonValue;
    } else if (nW == 1 && nB == 1) {
        // 7. One passer each: whoever's passer cannot be caught wins; otherwise a race by rows.
        const bool bCaught = insideSquare(false, lastB + COL_A, pi.blackFrontRow[lastB]);
        // Caught means inside the defending king's square. When both passers are caught, k is left
        // as it is.
        const bool wCaught = insideSquare(true, lastW + COL_A, pi.whiteFrontRow[lastW]);
        if (wCaught && !bCaught) {
            k += -unstoppablePawnBonus;
        } else if (bCaught && !wCaught) {
            k = unstoppablePawnBonus + k;
        } else if (!wCaught && !bCaught) {
            // Both pawns run. A White pawn's row rises and a Black pawn's falls as they advance,
            // so a larger row sum favours White. The tempo is subtracted with White to move and
            // added with Black to move, and a result within pawnRaceMargin leaves k unchanged.
            const float d = static_cast<float>(pi.whiteFrontRow[lastW] + pi.blackFrontRow[lastB] - pawnRaceRowSum) -
                            (toMove == WHITE ? pawnRaceTempo : -pawnRaceTempo);
            if (d > pawnRaceMargin)
                k = unstoppablePawnBonus + k;
            else if (d < -pawnRaceMargin)
                k = -unstoppablePawnBonus + k;
            else
                k = 0.0f + k;
        }
    }
    return k;
}
