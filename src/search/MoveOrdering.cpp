/*
 * Fills the tuned ordering weights and the pawn file bonus, resets the history table, sorts a move
 * list by score, and builds the rook and queen centralisation tables from weights W17 to W20. The
 * sort swaps moves together with their scores, so each move keeps its own score.
 */
#include "search/MoveOrdering.h"

#include <cmath>

const float ORDERING_WEIGHTS[36] = {
    1.35022032f,  2.11567497f,   3.27252889f,   1.29396653f,  1.24704003f,  0.420045048f,  // W0..W5
    4.55360079f,  0.0243773907f, -0.112213306f, 2.00923562f,  3.20377684f,  3.83857822f,   // W6..W11
    -0.20242326f, 1.16890359f,   0.408193439f,  -0.1878483f,  0.102665283f, 25.6242981f,   // W12..W17
    34.7555542f,  -0.30775553f,  -0.287596077f, 2.24867463f,  0.583750606f, 0.410323143f,  // W18..W23
    0.288784087f, 0.443586767f,  0.163657114f,  0.326416105f, -0.43218866f, 0.351169914f,  // W24..W29
    0.557405353f, 1.59403622f,   0.012922205f,  1.0f,         0.3f,         2.0f,          // W30..W35
};

const float FILE_BONUS[10] = {0.0f, 0.0f, 0.0f, 0.015f, 0.03f, 0.045f, 0.045f, 0.025f, 0.015f, 0.0f};

void HistoryTable::reset() {
    for (int i = 0; i < ORDERING_PLIES * 64 * 64; i++) cells[i] = HISTORY_INITIAL;
}

namespace {
void quicksort(int lo, int hi, int* list, float* scores) {
    // Recurses on the left part and loops on the right one, instead of recursing twice.
    while (lo < hi) {
        const float pivot = scores[(lo + hi) / 2];
        int i = lo;
        int j = hi;
        do {
            while (i < hi && scores[i] < pivot) i++;
            while (j > lo && pivot < scores[j]) j--;
            // Scores equal to the pivot are swapped too, which settles the order that equal scores
            // come out in.
            if (i <= j) {
                const float s = scores[i];
                scores[i] = scores[j];
                scores[j] = s;
                const int m = list[i];
                list[i] = list[j];
                list[j] = m;
                i++;
                j--;
            }
        } while (i <= j);
        if (lo < j) quicksort(lo, j, list, scores);
        lo = i;
    }
}
}  // namespace

// A count of 0 gives hi = -1, so nothing is touched.
void sortMoves(int count, int* list, float* scores) { quicksort(0, count - 1, list, scores); }

CentreTables::CentreTables() {
    const float* W = ORDERING_WEIGHTS;
    for (int row = 2; row <= 9; row++) {
        for (int col = 2; col <= 9; col++) {
            // Distance from the board's centre: 7 at a corner, 1 next to the centre.
            const float dist = std::fabs(static_cast<float>(row) - 5.5f) + std::fabs(static_cast<float>(col) - 5.5f);
            // For a corner, 7 / 25.624 - 0.308 ≈ -0.035.
            rookCentre[row][col] = dist / W[17] + W[19];
            queenCentre[row][col] = dist / W[18] + W[20];
        }
    }
}
