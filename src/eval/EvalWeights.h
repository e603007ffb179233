#pragma once

// Every number of the evaluation in one place: the integer source tables (also read by the search's
// move ordering), the king-zone offsets and the named weights. All weights are White-positive
// magnitudes; the code that uses one gives it its sign.

// Source tables, indexed [row][col] on the 12 x 12 board grid (row 2 = rank 1, col 2 = file a);
// the border rows and cols (0, 1, 10, 11) are 0. A White piece reads [row][col], a Black one
// [11 - row][col].
//
// centreSource: endgame king activity and (scaled, centre 4 x 4 only) square-control weight.
// clang-format off
inline constexpr int centreSource[12][12] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, -1, -1, 0, 0, 0, 0, -1, -1, 0, 0},
    {0, 0, -1, 1, 1, 1, 1, 1, 1, -1, 0, 0},
    {0, 0, 0, 1, 2, 3, 3, 2, 1, 0, 0, 0},
    {0, 0, 0, 2, 3, 4, 4, 3, 2, 0, 0, 0},
    {0, 0, 0, 2, 3, 4, 4, 3, 2, 0, 0, 0},
    {0, 0, 0, 1, 2, 3, 3, 2, 1, 0, 0, 0},
    {0, 0, -1, 1, 1, 1, 1, 1, 1, -1, 0, 0},
    {0, 0, -1, -1, 0, 0, 0, 0, -1, -1, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};
inline constexpr int knightSource[12][12] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, -5, -4, -3, -3, -3, -3, -4, -5, 0, 0},
    {0, 0, -4, -2, 0, 0, 0, 0, -2, -4, 0, 0},
    {0, 0, -4, -1, 2, 2, 2, 2, 1, -4, 0, 0},
    {0, 0, -3, 2, 3, 4, 4, 4, 2, -2, 0, 0},
    {0, 0, -3, 2, 3, 4, 4, 3, 2, 0, 0, 0},
    {0, 0, -3, 1, 2, 3, 3, 2, 1, 0, 0, 0},
    {0, 0, -4, 1, 1, 1, 1, 1, 1, -1, 0, 0},
    {0, 0, -5, -1, 0, 0, 0, 0, -1, -1, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};
inline constexpr int bishopSource[12][12] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 1, -1, -3, -2, -2, -3, -1, 1, 0, 0},
    {0, 0, -1, 4, 1, 1, 1, 1, 4, -1, 0, 0},
    {0, 0, -2, 1, 1, 1, 1, 2, 1, -2, 0, 0},
    {0, 0, -1, 1, 2, 2, 2, 1, 1, 1, 0, 0},
    {0, 0, -2, 2, 2, 2, 2, 2, 2, -2, 0, 0},
    {0, 0, -2, 1, 2, 1, 1, 2, 0, -2, 0, 0},
    {0, 0, -1, 1, 0, 0, 0, 0, 2, -1, 0, 0},
    {0, 0, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// clang-format on

// Scale factors that turn the source tables into the evaluator's float tables.
inline constexpr float centreWeightScale = 0.03125f;
inline constexpr float knightTableScale = 0.08f;
inline constexpr float bishopTableScale = 0.1f;

// King zone: eleven squares (kingRow + rows[i], kingCol + cols[i]). Entries 0..2 are the squares two
// rows in front of the king (towards the enemy), the rest its neighbourhood. On the a- and h-files
// the off-board square two rows ahead is replaced by the one two files inwards.
inline constexpr int kingZoneSize = 11;
inline constexpr int kingZoneFrontEntries = 3;  // entries halved once they are summed
inline constexpr int kingZoneRowsWhite[kingZoneSize] = {2, 2, 2, 1, 1, 1, 0, 0, -1, -1, -1};
inline constexpr int kingZoneRowsBlack[kingZoneSize] = {-2, -2, -2, 1, 1, 1, 0, 0, -1, -1, -1};
inline constexpr int kingZoneCols[kingZoneSize] = {1, 0, -1, 1, 0, -1, 1, -1, 1, 0, -1};
inline constexpr int kingZoneColsAFile[kingZoneSize] = {1, 0, 2, 1, 0, -1, 1, -1, 1, 0, -1};
inline constexpr int kingZoneColsHFile[kingZoneSize] = {-2, 0, -1, 1, 0, -1, 1, -1, 1, 0, -1};

// Pawn structure and passed pawns.
inline constexpr float doubledPawnPenalty = 0.5f;
inline constexpr float tripledPawnPenalty = 1.6f;
inline constexpr float isolatedPawnPenalty = 0.5f;
inline constexpr float isolatedDoubledExtra = 1.0f;
inline constexpr float backwardPawnPenalty = 0.25f;
inline constexpr float backwardAttackedPenalty = 0.5f;
inline constexpr float backwardOpenFilePenalty = 0.5f;
inline constexpr float passedPawnStep = 0.5f;
inline constexpr float connectedPasserFactor = 0.5f;  // applied twice, then connectedPasserShare
inline constexpr float connectedPasserShare = 0.25f;
inline constexpr float freePathStep = 0.5f;  // endgame passer with a free, safe path, per row
inline constexpr float blockedPasserPenalty = 0.4f;

// Endgame king activity and pure pawn endings.
inline constexpr float kingActivityMaterialLimit = 9.0f;  // opponent's non-pawn material at most this
inline constexpr float kingActivityWeight = 0.75f;
inline constexpr float kingActivityNoPawnsFactor = 0.3f;
inline constexpr float kingOnPasserPathPenalty = 0.6f;    // defending king right in front of a lone passer
inline constexpr float kingNearPasserPathPenalty = 0.3f;  // defending king ahead and beside
inline constexpr float unstoppablePawnBonus = 20.0f;
inline constexpr float pawnEndingWonThreshold = 10.0f;
inline constexpr float pawnEndingNotWonValue = 2.0f;  // -2.0 for White's passer, +2.0 for Black's
inline constexpr float pawnRaceMargin = 2.1f;
inline constexpr float pawnRaceTempo = 0.5f;
inline constexpr int pawnRaceRowSum = 9;

// King safety (first stage, middle game).
inline constexpr float kingFileOpenPenalty = 0.1f;
inline constexpr float uncastledKingPenalty = 0.8f;
inline constexpr float centralKingPenalty = 1.0f;
inline constexpr float weakShieldPenalty = 0.3f;
inline constexpr int weakShieldPawns = 2;
inline constexpr float missingShelterPawnPenalty = 1.4f;
inline constexpr float missingEnemyShelterShare = 0.5f;
inline constexpr float kingZoneAttackWeight = 0.55f;
inline constexpr float kingZoneDefenceWeight = 0.3f;
inline constexpr float kingZoneFrontShare = 0.5f;
inline constexpr float kingSafetyCrossFactor = 0.15f;

// Piece terms of the full evaluation.
inline constexpr float pawnAdvanceStep = 0.07f;
inline constexpr float freePawnAdvanceBonus = 0.3f;
inline constexpr float defendedPieceBonus = 0.05f;
inline constexpr float trappedPiecePenalty = 7.0f;
inline constexpr float blockedBishopPenalty = 0.1f;
inline constexpr float trappedRookPenalty = 1.25f;
inline constexpr float rookOnSeventhBonus = 0.75f;
inline constexpr float connectedRooksOnSeventhBonus = 1.5f;
inline constexpr float rookOpenFileBonus = 0.2f;
inline constexpr float rookBehindPasserBonus = 0.6f;
inline constexpr float connectedRooksBonus = 0.4f;
inline constexpr float backRankRooksPenalty = 0.25f;
inline constexpr float bishopPairBonus = 0.8f;
inline constexpr float pawnStormStep = 0.15f;
inline constexpr float fianchettoHolePenalty = 0.6f;
inline constexpr float controlDivisor = 20.0f;

// Threat term: base per number of threatened pieces (1, 2, 3, 4 or more) and the two factors.
inline constexpr float threatBase[5] = {0.0f, 0.32f, 0.68f, 1.2f, 2.4f};
inline constexpr float threatAverageExcessWeight = 0.058f;
inline constexpr float threatExcessWeight = 0.24f;

// Static evaluation: material, phase, lazy scheme, final scaling.
inline constexpr float pawnlessDampingFactor = 0.33f;
inline constexpr float pawnlessDampingLimit = 4.0f;
inline constexpr float endgameNonPawnLimit = 27.0f;
inline constexpr float phaseMaterialFull = 60.0f;
inline constexpr float phaseStep = 0.0167f;
inline constexpr float eightPawnMark = 0.15f;
inline constexpr int eightPawnMinPly = 20;
inline constexpr float pawnTermFactor = 0.5f;
inline constexpr float positionalScale = 0.25f;  // first stage in the lazy score, and the full score
inline constexpr float lazyMargin = 3.0f;
inline constexpr float lazyDecay = 0.999f;
inline constexpr float lazyRiskHigh = 0.01f;
inline constexpr float lazyRiskLow = 0.0001f;
inline constexpr float quantileAtHighRisk = 0.99f, marginAtHighRisk = 0.75f;
inline constexpr float quantileAtLowRisk = 0.95f, marginAtLowRisk = 0.4f;
inline constexpr float quantileAtNoRisk = 0.92f, marginAtNoRisk = 0.1f;
inline constexpr int quantileSamples = 10000;
inline constexpr float defaultUpperQuantile = 2.0f;
inline constexpr float defaultLowerQuantile = -2.0f;
inline constexpr float highMarginBound = -0.75f;
inline constexpr float lowMarginOffset = 0.9f;
inline constexpr float lowMarginBound = 0.5f;
inline constexpr int forcedVerifyMask = 0x14;  // qNodeCount bits: one node in four is verified
inline constexpr float castlingClamp = 1.0f;
inline constexpr float castlingFactor = 0.5f;
inline constexpr float tradeDownFactor = 0.2f;
inline constexpr float tradeDownPawnStep = 0.03f;
inline constexpr float histogramOffset = 0.14f;
inline constexpr float tempoBonus = 0.14f;
inline constexpr int resultScale = 1000;  // times the side-to-move sign, then converted to float
inline constexpr float resultUnit = 0.001f;

// Histogram of lazy-estimate errors.
inline constexpr int lazyHistogramBuckets = 30;
inline constexpr float lazyHistogramMin = -3.0f;
inline constexpr float lazyHistogramMax = 3.0f;
