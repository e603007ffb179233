#include "eval/Evaluator.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "board/Board.h"
#include "eval/EvalWeights.h"
#include "eval/FloatToInt.h"

Evaluator::Evaluator() : histogram(lazyHistogramMin, lazyHistogramMax, lazyHistogramBuckets) {
    for (int r = 0; r < 10; ++r) {
        for (int c = 0; c < 10; ++c) {
            const bool onBoard = r >= ROW_1 && c >= COL_A;
            const bool centre = r >= ROW_3 && r <= ROW_6 && c >= COL_C && c <= COL_F;
            centreWeight[r][c] = centre ? static_cast<float>(centreSource[r][c]) * centreWeightScale : 0.0f;
            knightTableWhite[r][c] = onBoard ? static_cast<float>(knightSource[r][c]) * knightTableScale : 0.0f;
            knightTableBlack[r][c] = onBoard ? static_cast<float>(knightSource[11 - r][c]) * knightTableScale : 0.0f;
            bishopTableWhite[r][c] = onBoard ? static_cast<float>(bishopSource[r][c]) * bishopTableScale : 0.0f;
            bishopTableBlack[r][c] = onBoard ? static_cast<float>(bishopSource[11 - r][c]) * bishopTableScale : 0.0f;
        }
    }
}

void Evaluator::attach(Board& boardIn, SearchView* searchIn) {
    board = &boardIn;
    search = searchIn;
    if (weightsLoaded) return;
    // Tried once per Evaluator, whatever the outcome; a negative index means the built-in margins.
    if (search != nullptr && search->weightsFileIndex >= 0) {
        const std::string name = "./weights" + std::to_string(search->weightsFileIndex) + ".ini";
        loadWeightsFile(name.c_str(), *search);
    }
    weightsLoaded = true;
}

namespace {
bool sameBits(float a, float b) {
    uint32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}
}  // namespace

float Evaluator::quantise(float thousandths) { return static_cast<float>(truncateToInt(thousandths)) * resultUnit; }

float Evaluator::evaluate(float alpha, float beta) {
    if (board == nullptr) throw std::logic_error("Evaluator::evaluate called before attach");
    const Board& b = *board;
    PawnInfo& pi = pawnInfo;
    const float sign = b.sideToMove == WHITE ? 1.0f : -1.0f;
    trace.fullEvaluation = false;

    // Step 1. Material.
    enemyPieceAttacked = -1;
    float materialDiff = b.whiteMaterial - b.blackMaterial;

    // Step 2. Per-file pawn data; the cache key itself is written with the structure score.
    const bool pawnCacheHit = b.currentPawnKey() == pi.cachedPawnKey;
    PawnTable::Entry* seen = nullptr;
    if (!pawnCacheHit) {
        if (usePawnTable) {
            seen = &pawnTable.lookUp(b, b.currentPawnKey());
            static_cast<PawnFiles&>(pi) = seen->files;
        } else {
            pi.analysePawns(b);
        }
    }

    // Step 3-5. A side without pawns and less than a rook's worth of pieces ahead can rarely win:
    // damp its advantage.
    const float whiteNonPawn = b.whiteMaterial - static_cast<float>(pi.whitePawnTotal);
    const float blackNonPawn = b.blackMaterial - static_cast<float>(pi.blackPawnTotal);
    if (pi.whitePawnTotal == 0 && materialDiff > 0.0f) {
        const float d = whiteNonPawn - blackNonPawn;
        if (d > 0.0f && d < pawnlessDampingLimit) materialDiff = materialDiff * pawnlessDampingFactor;
    }
    if (pi.blackPawnTotal == 0 && materialDiff < 0.0f && whiteNonPawn - blackNonPawn < 0.0f &&
        blackNonPawn - whiteNonPawn < pawnlessDampingLimit)
        materialDiff = materialDiff * pawnlessDampingFactor;

    // Step 6-7. Game phase.
    const bool endgame = blackNonPawn + whiteNonPawn < endgameNonPawnLimit;
    const float phase = b.whiteMaterial + b.blackMaterial >= phaseMaterialFull
                            ? 1.0f
                            : ((phaseMaterialFull - b.whiteMaterial) - b.blackMaterial) * phaseStep + 1.0f;

    // Step 8. The side to move at the root is marked down for still having all eight pawns late.
    float extra = 0.0f;
    if (search != nullptr && b.ply > eightPawnMinPly) {
        if (search->rootSide == WHITE && pi.whitePawnTotal == 8)
            extra = -eightPawnMark;
        else if (search->rootSide == BLACK && pi.blackPawnTotal == 8)
            extra = eightPawnMark;
    }

    // Step 9. Pawn structure (cached by pawn key) and the piece-dependent passer extras.
    float pawnScore;
    if (pawnCacheHit) {
        pawnScore = pi.cachedPawnScore;
    } else if (seen != nullptr && seen->scored && sameBits(seen->phase, phase)) {
        pawnScore = seen->score;  // the pawns and the phase alone decide it
    } else {
        pawnScore = pawnStructure(phase);
        if (seen != nullptr) {
            seen->phase = phase;
            seen->score = pawnScore;
            seen->scored = true;
        }
    }
    if (!pawnCacheHit) {
        pi.cachedPawnScore = pawnScore;
        pi.cachedPawnKey = b.currentPawnKey();
    }
    addAllPasserExtras(phase, endgame, extra);

    // Step 10-11. First stage: king activity or king safety plus the pawn term.
    const float pawnTerm = ((extra + pawnScore) * phase) * pawnTermFactor;
    const float kingTerm = endgame ? endgameKingTerm() : kingSafetyTerm(phase);
    float p1 = kingTerm + pawnTerm;

    // Step 12. Lazy estimate from the side to move's view.
    const float lazyScore = sign * (p1 * positionalScale + materialDiff);
    trace.materialDiff = materialDiff;
    trace.phase = phase;
    trace.endgame = endgame;
    trace.pawnScore = pawnScore;
    trace.extra = extra;
    trace.kingTerm = kingTerm;
    trace.firstStage = p1;
    trace.lazyScore = lazyScore;

    // Step 13. Fixed lazy exits.
    if (lazyScore - lazyMargin > beta) return beta;
    if (lazyScore + lazyMargin < alpha) return lazyScore;

    // Step 14. Adaptive lazy exits, with margins from the measured errors of the lazy estimate.
    bool verifyHigh = false;
    bool verifyLow = false;
    if (search != nullptr) {
        float q, m;
        if (lazyRisk > lazyRiskHigh) {
            q = quantileAtHighRisk;
            m = marginAtHighRisk;
        } else if (lazyRisk > lazyRiskLow) {
            q = quantileAtLowRisk;
            m = marginAtLowRisk;
        } else {
            q = quantileAtNoRisk;
            m = marginAtNoRisk;
        }
        histogram.updateQuantiles(q);
        const bool forcedVerify = (search->qNodeCount & forcedVerifyMask) == 0;

        float highMargin = histogram.lowerQuantile - m;
        if (highMargin > highMarginBound) highMargin = highMarginBound;
        if (lazyScore + highMargin > beta) {
            if (lazyRisk >= lazyRiskHigh || forcedVerify || b.isInCheck())
                verifyHigh = true;
            else
                return beta;
        }

        float lowMargin = histogram.upperQuantile + lowMarginOffset;
        if (lowMargin < lowMarginBound) lowMargin = lowMarginBound;
        if (lazyScore + lowMargin < alpha) {
            if (forcedVerify)
                verifyLow = true;
            else if (lazyRisk < lazyRiskHigh)
                return lazyScore;
            else
                verifyLow = true;
        }

        // Castling status of the searched line, clamped.
        if (!endgame) {
            const float castling = search->castlingBonus;
            if (castling > castlingClamp)
                p1 += castlingClamp;
            else if (castling < -castlingClamp)
                p1 += -castlingClamp;
            else
                p1 += castling * castlingFactor;
        }
    }

    // Step 15-16. Full evaluation: board scan, threats, control, bishop pairs, storms, holes.
    trace.scanStart = p1;
    float p = boardScan(p1, phase, endgame);
    trace.fullScore = p;
    trace.fullEvaluation = true;

    // Step 17. The positional terms are weighed against material.
    p = p * positionalScale;

    // Step 18. The side ahead in material gains from trades and loses 0.03 per pawn it no longer has.
    if (materialDiff != 0.0f) {
        const float g = phase + (-1.0f);
        const float t =
            ((((materialDiff - static_cast<float>(pi.whitePawnTotal)) + static_cast<float>(pi.blackPawnTotal)) * g) *
             g) *
                tradeDownFactor +
            p;
        if (b.blackMaterial < b.whiteMaterial)
            p = t - static_cast<float>(8 - pi.whitePawnTotal) * tradeDownPawnStep;
        else
            p = t + static_cast<float>(8 - pi.blackPawnTotal) * tradeDownPawnStep;
    }

    // Step 19. Error of the lazy estimate, for the adaptive margins.
    // (p * 4.0 undoes the scaling of step 17.)
    histogram.add((lazyScore - p * 4.0f) * 0.25f + histogramOffset);

    // Step 20-22. Tempo, side-to-move view, whole thousandths.
    p += b.sideToMove == WHITE ? tempoBonus : -tempoBonus;
    const float v = (p + materialDiff) * static_cast<float>(b.sideToMove == WHITE ? resultScale : -resultScale);
    const float result = quantise(v);

    // Step 23. A verified lazy decision that held decays the risk; one that failed sets it.
    if (verifyHigh)
        lazyRisk = beta < result ? lazyRisk * lazyDecay : 1.0f;
    else if (verifyLow)
        lazyRisk = result < alpha ? lazyRisk * lazyDecay : 1.0f;

    // Step 24. The score from the side to move's view.
    return result;
}
