#pragma once

#include "eval/EvalHistogram.h"
#include "eval/PawnInfo.h"
#include "eval/SearchView.h"

class Board;

// Intermediate values of the last evaluate() call, kept for the eval tool and for tests.
// Values that the call did not reach keep what the previous call left.
struct EvalTrace {
    float materialDiff = 0.0f;  // after the pawnless damping
    float phase = 0.0f;
    bool endgame = false;
    float pawnScore = 0.0f;   // structure score S (cached or fresh)
    float extra = 0.0f;       // eight-pawn mark plus the passer extras
    float kingTerm = 0.0f;    // endgame king term or middle-game king safety
    float firstStage = 0.0f;  // P1 before the castling adjustment
    float scanStart = 0.0f;   // P1 as the board scan starts from it (castling adjustment included)
    float scanPieces = 0.0f;  // P after the per-square piece terms, before threats and control
    float lazyScore = 0.0f;
    float fullScore = 0.0f;  // positional score of the full evaluation before the 0.25 scaling
    float threat = 0.0f;     // threat term T as added (doubled in check when positive)
    bool fullEvaluation = false;
};

// The static evaluation. One per process (the search owns it); the book builder and the tools make
// their own. evaluate() reads the attached Board and allocates nothing.
class Evaluator {
public:
    Evaluator();
    Evaluator(const Evaluator&) = delete;
    Evaluator& operator=(const Evaluator&) = delete;

    // Binds the board and the search (may be null: then the adaptive lazy exits, the castling
    // adjustment and the eight-pawn mark are skipped). The first call also tries the weights file
    // named by search->weightsFileIndex, once per Evaluator whatever the outcome.
    void attach(Board& board, SearchView* search);

    // Score of the attached position in pawns from the side to move's view, a whole number of
    // thousandths unless a lazy exit returns beta or the lazy estimate. (alpha, beta) is the caller's
    // window, lower bound first.
    float evaluate(float alpha, float beta);

    // Whole thousandths: `thousandths` truncated towards zero (NaN 0, saturated), times 0.001.
    static float quantise(float thousandths);

    // Reads "./weights<index>.ini" into the search's three margins; prints the outcome. Returns true
    // on success. Called by attach; public so that a caller may name the file itself.
    static bool loadWeightsFile(const char* fileName, SearchView& search);

    Board* board = nullptr;
    SearchView* search = nullptr;
    bool weightsLoaded = false;
    PawnInfo pawnInfo;
    PawnTable pawnTable;
    // Off, every change of pawn structure is analysed afresh (the evaluation benchmark measures that work).
    bool usePawnTable = true;

    // Float tables derived from the source tables, [row][col] for rows and cols 2..9, else 0.0.
    float centreWeight[10][10];
    float knightTableWhite[10][10];
    float knightTableBlack[10][10];
    float bishopTableWhite[10][10];
    float bishopTableBlack[10][10];

    EvalHistogram histogram;
    float lazyRisk = 0.0f;
    // -1: the last evaluate() exited early; 0: the side to move attacks nothing of the other side;
    // 1: it attacks at least one piece or pawn. Read by the quiescence search.
    int enemyPieceAttacked = -1;
    int threatenedCount = 0;
    int threatenedExcess = 0;

    EvalTrace trace;

private:
    // The structure score: the pawns and the phase alone decide it.
    float pawnStructure(float phase) const;
    // The piece-dependent passer extras of every file, a to h, White's before Black's on a file.
    void addAllPasserExtras(float phase, bool endgame, float& extra) const;
    float endgameKingTerm() const;
    bool insideSquare(bool whitePawn, int col, int row) const;
    int oppositionSign() const;
    float kingSafetyTerm(float phase) const;
    float boardScan(float p1, float phase, bool endgame);
    bool knightTrapped(bool white, int row, int col) const;
    bool rookTrapped(bool white, int row, int col) const;
    bool bishopTrapped(bool white, int row, int col) const;
};
