#pragma once

#include <cstdint>
#include <string>

#include "CastlingRights.h"
#include "Move.h"

// Piece codes: type * 2 + colour (colour 0 White, 1 Black); 0 empty, -1 border.
//   2 P  3 p   4 N  5 n   6 B  7 b   8 R  9 r   10 Q  11 q   12 K  13 k
enum PieceCode : int {
    BORDER = -1,
    EMPTY = 0,
    WHITE_PAWN = 2,
    BLACK_PAWN = 3,
    WHITE_KNIGHT = 4,
    BLACK_KNIGHT = 5,
    WHITE_BISHOP = 6,
    BLACK_BISHOP = 7,
    WHITE_ROOK = 8,
    BLACK_ROOK = 9,
    WHITE_QUEEN = 10,
    BLACK_QUEEN = 11,
    WHITE_KING = 12,
    BLACK_KING = 13,
};

constexpr int MAX_PLY = 600;  // length of every per-ply history

inline float pieceValue(int piece) {
    switch ((piece >> 1) & 7) {
        case 1:
            return 1.0f;
        case 2:
            return 3.25f;
        case 3:
            return 3.25f;
        case 4:
            return 5.0f;
        case 5:
            return 9.75f;
        default:
            return 0.0f;
    }
}
constexpr bool isWhitePiece(int p) { return p > 0 && (p & 1) == 0; }
constexpr bool isBlackPiece(int p) { return p > 0 && (p & 1) == 1; }

// Letter table by piece code 0..13: ". . p P n N b B r R q Q k K" (White lower case).
extern const char pieceLetters[14];

// The position plus the stack of positions that led to it.
//
// The 12 x 12 grid, indexed [row][col]; rows/cols 0, 1, 10, 11 are a border of -1 so that
// knight and pawn steps never need a bounds test. row = rank + 1, col = file + 2.
//
//   row 11  -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1
//   row 10  -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1
//   row  9  -1 -1  a8 b8 c8 d8 e8 f8 g8 h8 -1 -1     Black's back rank
//    ...
//   row  2  -1 -1  a1 b1 c1 d1 e1 f1 g1 h1 -1 -1     White's back rank
//   row  1  -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1
//   row  0  -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1
//           c0 c1  c2 ...                c9 c10 c11
//
// The attack tables count, per square, how many pieces of a colour attack it. Border entries stay 0.
// All per-ply histories have MAX_PLY entries: about 700 KB in all, so a Board lives on the heap
// or once on a thread's stack, and is never copied (its attack-table pointers point into itself).
class Board {
public:
    int squares[12][12];      // read freely; changed only by the Board's own operations (it keeps derived state)
    int (*blackAttacks)[12];  // == blackAttackHistory[ply]
    int (*whiteAttacks)[12];  // == whiteAttackHistory[ply]
    int whiteAttackHistory[MAX_PLY][12][12];
    int blackAttackHistory[MAX_PLY][12][12];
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
    bool whiteToMove;
    bool castleWhiteShort, castleWhiteLong, castleBlackShort, castleBlackLong;
    bool keysEnabled;

    // Where the position was set up: 1 and 0 for the start position; a FEN set-up gives its own ply
    // (at least 3 or 4, see setFromFen) and its halfmove clock. Moves can be taken back down to setupPly.
    int setupPly;
    int setupHalfmoveClock;

    Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    void resetToInitial();

    // Sets up any position from FEN. Throws std::invalid_argument (with a readable message) on a
    // malformed or impossible position and then leaves the board unchanged.
    void setFromFen(const std::string& fen);
    std::string toFen() const;
    // Plies since the last capture or pawn move, counting the set-up's own halfmove clock.
    int halfmoveClock() const;

    uint64_t currentKey() const { return keyHistory[ply - 1]; }
    uint64_t currentPawnKey() const { return pawnKeyHistory[ply - 1]; }

    // Make / unmake. makeMove throws std::out_of_range when the move would take ply to MAX_PLY;
    // unmakeMove throws std::out_of_range when there is no move to take back (ply == setupPly).
    void computeAttacks(int mode);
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
    bool isLesserValue(int capturer, int victim) const;

    // Queries.
    bool isInCheck() const {
        return whiteAttacks[blackKingRow][blackKingCol] > 0 || blackAttacks[whiteKingRow][whiteKingCol] > 0;
    }
    bool isPlausibleMove(Move move) const;
    bool threatensKing(Move move) const;
    bool isRepetition() const;
    bool isInsufficientMaterial() const;
    bool mayBeMate(int row, int col) const;

    // Keys.
    uint64_t computeKey(bool whiteToMoveNow) const;
    uint64_t computePawnKey() const;
    uint64_t updateKey(uint64_t previous, Move move, bool whiteToMoveNow) const;
    uint64_t updatePawnKey(uint64_t previous, Move move) const;
    // Key of the position after a move, without making it: for the search's look at its children in the
    // table. Not for castling, promotions or en-passant captures, which change more than two squares.
    uint64_t keyAfter(Move move) const;

    // Debug aid: recomputes attack tables, keys, material and king squares from scratch and
    // compares them with the incremental state. Returns an empty string when all agree.
    std::string consistencyError() const;

private:
    int listCapacity = MAX_MOVES;  // length of the list handed to the generation in progress
    // Per ply and colour (0 White, 1 Black), bit (row - 2) * 8 + (col - 2) set where that colour has a
    // piece: generation visits the pieces in rising bit order, which is the row-by-row square order.
    uint64_t occupancyHistory[MAX_PLY][2];
    int plyOffset = 0;  // ply a FEN's move number implies minus the ply actually used

    void placeStartPosition();
    void computeOccupancy();                            // occupancyHistory[ply] from the squares
    void rebuildFromSquares();                          // attack tables, occupancy and material of this ply
    void addEnPassantCaptures(int* list);               // derived from the move that led here
    std::string stateError(bool withKeys) const;        // consistencyError, keys optional (trial moves)
    void abortIfInconsistent(const char* where) const;  // the debug builds' check after make/unmake
    void appendMove(int* list, Move move);
    void applyToSquares(Move move, bool whiteMoves);
    // makeMove's incremental attack update: the tables already hold the previous ply's counts and
    // are brought to the new position one square change at a time (same result as a rebuild).
    void applyToSquaresAndAttacks(Move move);
    void liftPiece(int row, int col);
    void placePiece(int row, int col, int piece);
    template <int Delta>
    void updateLinesThrough(int row, int col);
    void restoreSquares(Move move, bool whiteMoves);
    bool lineAttacked(int kingRow, int kingCol, bool byWhite) const;
    bool squareAttacked(int row, int col, bool byWhite) const;  // from the squares alone
};

// The shared scratch list of the move-text matcher (one thread at a time).
extern int scratchMoveList[MAX_MOVES];

// Move text.
std::string moveToText(Move move);
std::string moveToCoordinates(Move move);
// Matches notation fields against the legal moves of `board` (uses a shared scratch list; one thread at a time).
Move findMove(Board& board, int piece, int fromRowHint, int fromColHint, int toRow, int toCol, bool isCastle,
              const std::string& token);
// The legal move named in the coordinate form interfaces send (e2e4, e7e8q, castling as e1g1), or -1.
// The promotion letter may be given in either case; a promotion without a letter matches nothing.
Move findMoveFromCoordinates(Board& board, const std::string& text);
