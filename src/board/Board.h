#pragma once

#include <cstdint>
#include <string>

#include "CastlingRights.h"
#include "Move.h"
#include "Types.h"

constexpr int MAX_PLY = 600;  // length of every per-ply history

inline float pieceValue(int piece) {
    switch (typeOf(piece) & 7) {
        case PAWN:
            return 1.0f;
        case KNIGHT:
            return 3.25f;
        case BISHOP:
            return 3.25f;
        case ROOK:
            return 5.0f;
        case QUEEN:
            return 9.75f;
        default:
            return 0.0f;
    }
}

// The grid of the start position, border included (a Board's or another position's grid).
void placeStartSquares(int squares[12][12]);

// Letter table by piece code 0..13: ". . p P n N b B r R q Q k K" (White lower case).
extern const char pieceLetters[14];

// The position plus the stack of positions that led to it.
//
// The 12 x 12 grid, indexed [row][col]; rows/cols 0, 1, 10, 11 are a border of -1 so that
// knight and pawn steps never need a bounds test. row = rank + 1, col = file + 2 (ROW_1..ROW_8 and
// COL_A..COL_H in Types.h).
//
//   row 11  -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1
//   row 10  -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1
//   row  9  -1 -1  a8 b8 c8 d8 e8 f8 g8 h8 -1 -1     ROW_8, Black's back rank
//    ...
//   row  2  -1 -1  a1 b1 c1 d1 e1 f1 g1 h1 -1 -1     ROW_1, White's back rank
//   row  1  -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1
//   row  0  -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1
//           c0 c1  c2 ...                c9 c10 c11
//                  COL_A                 COL_H
//
// The attack tables count, per square, how many pieces of a colour attack it. Border entries stay 0.
// All per-ply histories have MAX_PLY entries: about 700 KB in all, so a Board lives on the heap
// or once on a thread's stack. It is never copied by accident (its attack-table pointers point into
// itself); copyFrom makes an exact clone, as a search thread needs of the game's position.
class Board {
public:
    int squares[12][12];  // read freely; changed only by the Board's own operations (it keeps derived state)
    AttackCount (*blackAttacks)[12];  // == blackAttackHistory[ply]
    AttackCount (*whiteAttacks)[12];  // == whiteAttackHistory[ply]
    AttackCount whiteAttackHistory[MAX_PLY][12][12];
    AttackCount blackAttackHistory[MAX_PLY][12][12];
    int ply;  // plies played plus one
    int whiteKingRow, whiteKingCol;
    int blackKingRow, blackKingCol;
    int moveCount;  // moves appended by the generation in progress
    int moveHistory[MAX_PLY];
    const CastlingRights* castlingHistory[MAX_PLY];
    uint64_t keyHistory[MAX_PLY];      // key of the position at ply p is at index p - 1
    uint64_t pawnKeyHistory[MAX_PLY];  // likewise
    float whiteMaterial;
    float blackMaterial;
    int epFileHistory[MAX_PLY];  // col of a pawn that just advanced two squares, else 0
    Colour sideToMove;
    bool castleWhiteShort, castleWhiteLong, castleBlackShort, castleBlackLong;

    // Where the position was set up: 1 and 0 for the start position; a FEN set-up gives its own ply
    // (at least 3 or 4, see setFromFen) and its halfmove clock. Moves can be taken back down to setupPly.
    int setupPly;
    int setupHalfmoveClock;

    Board();
    Board(const Board&) = delete;
    // Becomes an exact copy of `other`, histories included, with its own attack-table pointers.
    void copyFrom(const Board& other);

    void resetToInitial();

    // Sets up any position from FEN. Throws std::invalid_argument (with a readable message) on a
    // malformed or impossible position and then leaves the board unchanged.
    void setFromFen(const std::string& fen);
    std::string toFen() const;
    // Plies since the last capture or pawn move, counting the set-up's own halfmove clock.
    int halfmoveClock() const;

    // Squares of a colour's pieces, bit (row - 2) * 8 + (col - 2): rising bits visit them in row-by-row order.
    uint64_t occupancy(Colour colour) const { return occupancyHistory[ply][colour]; }
    // Squares holding pieces of a type, both colours, in the same bit order.
    uint64_t pieces(PieceType type) const { return typeHistory[ply][type]; }
    uint64_t pieces(Colour colour, PieceType type) const {
        return typeHistory[ply][type] & occupancyHistory[ply][colour];
    }
    uint64_t currentKey() const { return keyHistory[ply - 1]; }
    uint64_t currentPawnKey() const { return pawnKeyHistory[ply - 1]; }

    // Make / unmake. makeMove throws std::out_of_range when the move would take ply to MAX_PLY;
    // unmakeMove throws std::out_of_range when there is no move to take back (ply == setupPly).
    // Rebuilds this ply's attack tables from the squares (set-up; makeMove updates them instead).
    void computeAttacks();
    void makeMove(Move move);
    void unmakeMove();
    // A pass for the search's null move: only the side to move and the key change; the ply stays, so a
    // null move is no move of the game and must be taken back before any other move is.
    void makeNullMove();
    void unmakeNullMove();
    void addIfLegal(int* list, Move move);
    void updateMaterial(int sign, Move move);

    // Generation: writes the moves from index 0, then -1; returns the count. `capacity` is the
    // length of `list`; a position with more moves than fit throws std::length_error.
    int generateMoves(int* list, int capacity = MAX_MOVES);
    int generateCaptures(int* list, int capacity = MAX_MOVES);
    // `move` as the generator makes it here (with its check flag), or NO_MOVE when it is not legal.
    Move legalMove(Move move);
    bool isLesserValue(int capturer, int victim) const;

    // Queries.
    bool isInCheck() const {
        return whiteAttacks[blackKingRow][blackKingCol] > 0 || blackAttacks[whiteKingRow][whiteKingCol] > 0;
    }
    // Squares (occupancy bit order) that `by` attacks at least once.
    uint64_t attackedSquares(Colour by) const;
    // The attack tables at a glance, for one side: the squares (same bit order) it attacks, those its enemy
    // attacks more often than it does, and all White's attacks less all Black's.
    struct AttackSummary {
        uint64_t attacked = 0, outnumbered = 0;
        int control = 0;
    };
    AttackSummary attackSummary(Colour side) const;
    bool isPlausibleMove(Move move) const;
    bool threatensKing(Move move) const;
    bool isRepetition() const;
    // The search's draw rule of thumb: too little material to win in practice (it also covers positions
    // where a mate is still possible).
    bool isInsufficientMaterial() const;
    // No sequence of legal moves can mate: king against king, king and one minor piece against king, or
    // king and bishop against king and bishop with both bishops on squares of one colour. Only this is a
    // draw that may be claimed.
    bool isDeadPosition() const;
    bool mayBeMate(int row, int col) const;

    // Keys.
    uint64_t computeKey(Colour toMove) const;
    uint64_t computePawnKey() const;
    uint64_t updateKey(uint64_t previous, Move move, Colour toMove) const;
    uint64_t updatePawnKey(uint64_t previous, Move move) const;
    // Key of the position after a move, without making it: for the search's look at its children in the
    // table. Not for castling, promotions or en-passant captures, which change more than two squares.
    uint64_t keyAfter(Move move) const;

    // Debug aid: recomputes attack tables, keys, material and king squares from scratch and
    // compares them with the incremental state. Returns an empty string when all agree.
    std::string consistencyError() const;

private:
    // Member-wise copy for copyFrom only: the attack-table pointers still point into `other` afterwards.
    Board& operator=(const Board&) = default;

    int listCapacity = MAX_MOVES;  // length of the list handed to the generation in progress
    // Per ply and colour, bit (row - 2) * 8 + (col - 2) set where that colour has a
    // piece: generation visits the pieces in rising bit order, which is the row-by-row square order.
    uint64_t occupancyHistory[MAX_PLY][2];
    // Per ply and piece type (index PAWN .. KING; 0 and 7 stay empty): where that type stands, both colours.
    uint64_t typeHistory[MAX_PLY][8];
    int plyOffset = 0;  // ply a FEN's move number implies minus the ply actually used

    void computeOccupancy();                            // occupancyHistory[ply] and typeHistory[ply] from the squares
    void rebuildFromSquares();                          // attack tables, occupancy and material of this ply
    void addEnPassantCaptures(int* list);               // derived from the move that led here
    void abortIfInconsistent(const char* where) const;  // the debug builds' check after make/unmake
    void appendMove(int* list, Move move);
    void applyToSquares(Move move, Colour mover);
    // makeMove's incremental attack update: the tables already hold the previous ply's counts and
    // are brought to the new position one square change at a time (same result as a rebuild).
    void applyToSquaresAndAttacks(Move move);
    // `occupied` (both colours' pieces) follows the square changes; `sliders` are the pieces that attack
    // along ranks and files (rooks, queens) or diagonals (bishops, queens).
    struct LineSliders {
        uint64_t straight, diagonal;
    };
    void liftPiece(int row, int col, uint64_t& occupied, LineSliders sliders);
    void placePiece(int row, int col, int piece, uint64_t& occupied, LineSliders sliders);
    template <int Delta>
    void updateLinesThrough(int row, int col, uint64_t occupied, LineSliders sliders);
    void restoreSquares(Move move, Colour mover);
    bool lineAttacked(int kingRow, int kingCol, Colour by) const;
    bool squareAttacked(int row, int col, Colour by) const;  // from the squares alone
};
