/*
 * Sets up a Board and keeps its state derived from the grid: the start position, each ply's attack
 * tables, occupancy and piece-type masks, material sums, and the XOR position and pawn keys.
 * resetToInitial writes the grid and the histories, then rebuildFromSquares derives the tables,
 * and only then are the keys computed, since computeKey reads this ply's en-passant and castling
 * entries. updateKey and updatePawnKey turn a parent's key into the child's and read the history
 * entries of both ply - 1 and ply, so they run once the new ply's entries are written. keyAfter
 * predicts a child's key without making the move, and consistencyError recomputes everything from
 * scratch to compare.
 */
#include "board/Board.h"

#include <cstring>

#include "board/AttackTables.h"
#include "board/PositionKeys.h"

// Indexed by piece code: from code 2 on, each piece type takes two neighbouring entries, lower
// case first, then upper case; codes 0 and 1 hold no piece and print as a dot.
const char pieceLetters[14] = {'.', '.', 'p', 'P', 'n', 'N', 'b', 'B', 'r', 'R', 'q', 'Q', 'k', 'K'};

namespace {
// Piece types from file a to file h, used for both colours' back ranks.
constexpr PieceType backRank[8] = {ROOK, KNIGHT, BISHOP, QUEEN, KING, BISHOP, KNIGHT, ROOK};
}  // namespace

Board::Board() {
    // Step 1. Zero every history once: border entries of the attack tables are never written
    // afterwards and so stay 0 for every ply.
    std::memset(whiteAttackHistory, 0, sizeof whiteAttackHistory);
    std::memset(blackAttackHistory, 0, sizeof blackAttackHistory);
    std::memset(keyHistory, 0, sizeof keyHistory);
    std::memset(pawnKeyHistory, 0, sizeof pawnKeyHistory);
    std::memset(occupancyHistory, 0, sizeof occupancyHistory);
    std::memset(typeHistory, 0, sizeof typeHistory);
    // Mask 0 means no rights: every entry is a valid pointer before any ply writes its own.
    for (int p = 0; p < MAX_PLY; ++p) castlingHistory[p] = &CastlingRights::forIndex(0);
    moveCount = 0;
    // Step 2. The start position with its keys.
    resetToInitial();
}

void Board::copyFrom(const Board& other) {
    // Copying onto itself would change nothing, so it returns at once.
    if (this == &other) return;
    *this = other;
    // After the member-wise copy both pointers still aim into `other`; they are re-aimed at this
    // board's own entries for the current ply.
    whiteAttacks = whiteAttackHistory[ply];
    blackAttacks = blackAttackHistory[ply];
}

void placeStartSquares(int squares[12][12]) {
    // All 144 cells become BORDER first, then only the 8 x 8 interior is overwritten.
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 12; ++c) squares[r][c] = BORDER;
    for (int c = COL_A; c <= COL_H; ++c) {
        squares[ROW_1][c] = makePiece(WHITE, backRank[c - COL_A]);
        squares[ROW_2][c] = WHITE_PAWN;
        for (int r = ROW_3; r <= ROW_6; ++r) squares[r][c] = EMPTY;
        squares[ROW_7][c] = BLACK_PAWN;
        squares[ROW_8][c] = makePiece(BLACK, backRank[c - COL_A]);
    }
}

void Board::resetToInitial() {
    // Step 1. Squares.
    placeStartSquares(squares);
    // Step 2. Counters, kings, side, rights.
    ply = 1;
    setupPly = 1;
    setupHalfmoveClock = 0;
    // No FEN move number applies to the start position.
    plyOffset = 0;
    whiteKingRow = homeRow(WHITE);
    whiteKingCol = KING_HOME_COL;
    blackKingRow = homeRow(BLACK);
    blackKingCol = KING_HOME_COL;
    sideToMove = WHITE;
    castleWhiteShort = castleWhiteLong = castleBlackShort = castleBlackLong = true;
    // Step 3. Histories: a FEN set-up may have written anything into them.
    for (int p = 0; p < MAX_PLY; ++p) {
        epFileHistory[p] = 0;
        moveHistory[p] = NO_MOVE;
    }
    // Mask 15 sets all four bits, so every right is held. Entry 0 gets the same pointer, so the
    // entry before the first ply is valid too.
    castlingHistory[0] = castlingHistory[1] = &CastlingRights::forIndex(15);
    // Step 4. Attack tables, occupancy and material.
    rebuildFromSquares();
    // Step 5. Keys of the start position at index 0.
    keyHistory[0] = computeKey(WHITE);
    pawnKeyHistory[0] = computePawnKey();
}

void Board::rebuildFromSquares() {
    computeAttacks();
    computeOccupancy();
    // Summed row by row, col by col: the order fixes the float result.
    whiteMaterial = 0.0f;
    blackMaterial = 0.0f;
    // Empty squares add nothing; the loop bounds keep the border out.
    for (int r = ROW_1; r <= ROW_8; ++r)
        for (int c = COL_A; c <= COL_H; ++c) {
            const int p = squares[r][c];
            if (isWhitePiece(p)) whiteMaterial += pieceValue(p);
            if (isBlackPiece(p)) blackMaterial += pieceValue(p);
        }
}

void Board::computeOccupancy() {
    // The current ply's masks are cleared first, because that entry may still hold bits from an
    // earlier line of play.
    occupancyHistory[ply][0] = occupancyHistory[ply][1] = 0;
    std::memset(typeHistory[ply], 0, sizeof typeHistory[ply]);
    for (int r = ROW_1; r <= ROW_8; ++r)
        for (int c = COL_A; c <= COL_H; ++c)
            if (squares[r][c] > 0) {
                occupancyHistory[ply][colourOf(squares[r][c])] |= 1ULL << squareIndex64(r, c);
                typeHistory[ply][typeOf(squares[r][c])] |= 1ULL << squareIndex64(r, c);
            }
}

// Walks back from the last move played (ply - 1) to setupPly and stops at the first capture or
// pawn move. Example: knight, pawn, knight, knight played: two knight moves are counted, then the
// pawn move returns 2. Only when no such move is found is the set-up's clock added: set-up clock 5
// plus two knight moves gives 7.
int Board::halfmoveClock() const {
    int count = 0;
    for (int p = ply - 1; p >= setupPly; --p) {
        const Move m = moveHistory[p];
        if (isCapture(m) || typeOf(movePiece(m)) == PAWN) return count;
        ++count;
    }
    return count + setupHalfmoveClock;
}

// ---------------------------------------------------------------------------------------------
// Position keys

uint64_t Board::computeKey(Colour toMove) const {
    // XOR of one key per piece on its square, the side key when White is to move, the key of an
    // en-passant file if one is set, and the key of the rights mask. Because XOR ignores order,
    // updateKey can toggle single terms.
    uint64_t k = 0;
    for (int r = ROW_1; r <= ROW_8; ++r)
        for (int c = COL_A; c <= COL_H; ++c) {
            const int p = squares[r][c];
            if (p > 0) k ^= PositionKeys::pieceSquareKeys[pieceKeyIndex(p)][squareIndex64(r, c)];
        }
    if (toMove == WHITE) k ^= PositionKeys::sideKey;
    // A column of the board is always above 0, so 0 means no en-passant file.
    const int e = epFileHistory[ply];
    if (e > 0) k ^= PositionKeys::enPassantKeys[e];
    k ^= PositionKeys::castlingKeys[castlingHistory[ply]->index];
    return k;
}

uint64_t Board::computePawnKey() const {
    // Only pawns take part. Rows 0 and 6 must be the rows pieceKeyIndex gives the white and black
    // pawn, as updatePawnKey toggles by pieceKeyIndex.
    uint64_t k = 0;
    for (int r = ROW_1; r <= ROW_8; ++r)
        for (int c = COL_A; c <= COL_H; ++c) {
            if (squares[r][c] == WHITE_PAWN) k ^= PositionKeys::pieceSquareKeys[0][squareIndex64(r, c)];
            if (squares[r][c] == BLACK_PAWN) k ^= PositionKeys::pieceSquareKeys[6][squareIndex64(r, c)];
        }
    return k;
}

// Expects the squares and this ply's histories to show the new position already: the recomputation
// reads the squares, and steps 4 and 5 compare the entries at ply - 1 and ply.
uint64_t Board::updateKey(uint64_t previous, Move move, Colour toMove) const {
    // Step 1. Moves that change more than two squares are recomputed.
    if (isCastle(move) || isPromotion(move) || isEnPassant(move)) return computeKey(toMove);
    // Step 2. Piece from and to, and the captured piece.
    const int from = squareIndex64(moveFromRow(move), moveFromCol(move));
    const int to = squareIndex64(moveToRow(move), moveToCol(move));
    const uint64_t* keys = PositionKeys::pieceSquareKeys[pieceKeyIndex(movePiece(move))];
    // XOR takes the piece off `from` and puts it on `to`; a captured piece is then taken off `to`.
    uint64_t k = previous ^ keys[from] ^ keys[to];
    if (isCapture(move)) k ^= PositionKeys::pieceSquareKeys[pieceKeyIndex(moveCaptured(move))][to];
    // Step 3. Side to move.
    k ^= PositionKeys::sideKey;
    // Step 4. En-passant file.
    const int e0 = epFileHistory[ply - 1];
    const int e1 = epFileHistory[ply];
    // Toggles only on a change. Example: file 4 before and none after XORs out key 4 alone; the
    // same file on both sides toggles nothing.
    if (e0 != e1) {
        if (e0 > 0) k ^= PositionKeys::enPassantKeys[e0];
        if (e1 > 0) k ^= PositionKeys::enPassantKeys[e1];
    }
    // Step 5. Castling rights.
    if (castlingHistory[ply - 1] != castlingHistory[ply])
        k ^= PositionKeys::castlingKeys[castlingHistory[ply - 1]->index] ^
             PositionKeys::castlingKeys[castlingHistory[ply]->index];
    return k;
}

uint64_t Board::updatePawnKey(uint64_t previous, Move move) const {
    // These recompute from the squares, which must already show the move.
    if (isPromotion(move) || isEnPassant(move)) return computePawnKey();
    uint64_t k = previous;
    const int piece = movePiece(move);
    const int to = squareIndex64(moveToRow(move), moveToCol(move));
    if (typeOf(piece) == PAWN) {
        const uint64_t* keys = PositionKeys::pieceSquareKeys[pieceKeyIndex(piece)];
        k ^= keys[squareIndex64(moveFromRow(move), moveFromCol(move))] ^ keys[to];
    }
    // Here the captured pawn stands on `to`: en passant, the one capture where it does not, was
    // handled above.
    const int captured = moveCaptured(move);
    if (typeOf(captured) == PAWN) k ^= PositionKeys::pieceSquareKeys[pieceKeyIndex(captured)][to];
    return k;
}

// ---------------------------------------------------------------------------------------------
// Consistency check of the incrementally kept state

std::string Board::consistencyError() const {
    // Step 1. The grid: border intact, only valid codes, one king of each colour where recorded.
    int whiteKings = 0, blackKings = 0;
    // A border cell must hold BORDER and an interior cell must not.
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 12; ++c) {
            const bool border = r < ROW_1 || r > ROW_8 || c < COL_A || c > COL_H;
            const int p = squares[r][c];
            if (border != (p == BORDER))
                return "square " + std::to_string(r) + "," + std::to_string(c) + " holds " + std::to_string(p);
            // Code 1 and any code above BLACK_KING are rejected; 0 is an empty square and passes.
            if (!border && (p == 1 || p > BLACK_KING)) return "invalid piece code " + std::to_string(p);
            if (p == WHITE_KING) ++whiteKings;
            if (p == BLACK_KING) ++blackKings;
        }
    if (whiteKings != 1 || blackKings != 1) return "king count wrong";
    // Builds the masks again from the squares to compare them with this ply's entries.
    uint64_t occupancy[2] = {0, 0}, types[8] = {};
    for (int r = ROW_1; r <= ROW_8; ++r)
        for (int c = COL_A; c <= COL_H; ++c)
            if (squares[r][c] > 0) {
                occupancy[colourOf(squares[r][c])] |= 1ULL << squareIndex64(r, c);
                types[typeOf(squares[r][c])] |= 1ULL << squareIndex64(r, c);
            }
    if (occupancy[0] != occupancyHistory[ply][0] || occupancy[1] != occupancyHistory[ply][1])
        return "occupancy differs from the squares";
    if (std::memcmp(types, typeHistory[ply], sizeof types) != 0) return "piece-type masks differ from the squares";
    if (squares[whiteKingRow][whiteKingCol] != WHITE_KING) return "white king square wrong";
    if (squares[blackKingRow][blackKingCol] != BLACK_KING) return "black king square wrong";
    if (ply < 1 || ply >= MAX_PLY) return "ply out of range";
    // Step 2. Attack tables: the current ply's entries, recomputed from scratch (borders included).
    if (whiteAttacks != whiteAttackHistory[ply] || blackAttacks != blackAttackHistory[ply])
        return "attack tables do not point at the current ply";
    // Fresh zeroed tables, so the comparison below also checks that every border entry is still 0.
    AttackCount white[12][12] = {}, black[12][12] = {};
    for (int r = ROW_1; r <= ROW_8; ++r)
        for (int c = COL_A; c <= COL_H; ++c) {
            const int p = squares[r][c];
            // Each piece adds its attacks to its own colour's table.
            if (p > 0) addPieceAttacks(squares, isWhitePiece(p) ? white : black, r, c, p);
        }
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 12; ++c) {
            if (white[r][c] != whiteAttacks[r][c])
                return "white attack count at " + std::to_string(r) + "," + std::to_string(c) + " is " +
                       std::to_string(whiteAttacks[r][c]) + ", should be " + std::to_string(white[r][c]);
            if (black[r][c] != blackAttacks[r][c])
                return "black attack count at " + std::to_string(r) + "," + std::to_string(c) + " is " +
                       std::to_string(blackAttacks[r][c]) + ", should be " + std::to_string(black[r][c]);
        }
    // Step 3. Material, summed in the fixed scan order.
    float wm = 0.0f, bm = 0.0f;
    for (int r = ROW_1; r <= ROW_8; ++r)
        for (int c = COL_A; c <= COL_H; ++c) {
            const int p = squares[r][c];
            if (isWhitePiece(p)) wm += pieceValue(p);
            if (isBlackPiece(p)) bm += pieceValue(p);
        }
    if (wm != whiteMaterial || bm != blackMaterial) return "material sums wrong";
    // Step 4. Castling flags mirror the history, and every right still has its king and rook.
    const CastlingRights& rights = *castlingHistory[ply];
    if (rights.whiteShort != castleWhiteShort || rights.whiteLong != castleWhiteLong ||
        rights.blackShort != castleBlackShort || rights.blackLong != castleBlackLong)
        return "castling flags differ from the castling history";
    // Each right held needs its king on KING_HOME_COL and its rook on the rook's home square.
    if (!castlingPiecesInPlace(squares, castleWhiteShort, castleWhiteLong, castleBlackShort, castleBlackLong))
        return "a castling right without its king or rook";
    // Step 5. Keys.
    if (keyHistory[ply - 1] != computeKey(sideToMove)) return "position key differs from a recomputation";
    if (pawnKeyHistory[ply - 1] != computePawnKey()) return "pawn key differs from a recomputation";
    return std::string();
}

// Follows updateKey's steps, but from before the move: it starts from currentKey() and works out
// the child's en-passant file and castling mask itself.
uint64_t Board::keyAfter(Move m) const {
    const int piece = movePiece(m);
    const int fromSquare = squareIndex64(moveFromRow(m), moveFromCol(m));
    const int toSquare = squareIndex64(moveToRow(m), moveToCol(m));
    const int index = pieceKeyIndex(piece);
    uint64_t k = currentKey() ^ PositionKeys::pieceSquareKeys[index][fromSquare] ^
                 PositionKeys::pieceSquareKeys[index][toSquare] ^ PositionKeys::sideKey;
    const int captured = moveCaptured(m);
    if (captured != EMPTY) k ^= PositionKeys::pieceSquareKeys[pieceKeyIndex(captured)][toSquare];

    // The en-passant file of the child: set only by a double pawn step.
    const int epNow = epFileHistory[ply];
    const int rowsMoved = moveToRow(m) - moveFromRow(m);
    const bool doubleStep = typeOf(piece) == PAWN && (rowsMoved == 2 || rowsMoved == -2);
    // Example: a pawn from ROW_2 to ROW_4 has rowsMoved 2, so the child's en-passant file is the
    // pawn's column; any other move leaves none.
    const int epAfter = doubleStep ? moveFromCol(m) : 0;
    if (epNow != epAfter) {
        if (epNow > 0) k ^= PositionKeys::enPassantKeys[epNow];
        if (epAfter > 0) k ^= PositionKeys::enPassantKeys[epAfter];
    }

    // Castling rights of the child, by the rules of making a move.
    const CastlingRights& r = *castlingHistory[ply];
    // The mask left after a move between these two squares, with the same rules makeMove applies.
    const int after = castlingMasks.after(r.index, moveFromRow(m), moveFromCol(m), moveToRow(m), moveToCol(m));
    if (after != r.index) k ^= PositionKeys::castlingKeys[r.index] ^ PositionKeys::castlingKeys[after];
    return k;
}
