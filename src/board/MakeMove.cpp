#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "board/AttackTables.h"
#include "board/Board.h"
#include "board/PositionKeys.h"

void Board::abortIfInconsistent(const char* where) const {
    const std::string error = consistencyError();
    if (!error.empty()) {
        std::fprintf(stderr, "Board inconsistent after %s at ply %d: %s\n", where, ply, error.c_str());
        std::abort();
    }
}

void Board::computeAttacks() {
    whiteAttacks = whiteAttackHistory[ply];
    blackAttacks = blackAttackHistory[ply];
    // Whole tables are cleared: their border entries are 0 in every ply, so this equals clearing the
    // playing area only.
    std::memset(whiteAttacks, 0, sizeof whiteAttackHistory[0]);
    std::memset(blackAttacks, 0, sizeof blackAttackHistory[0]);
    for (int r = ROW_1; r <= ROW_8; ++r)
        for (int c = COL_A; c <= COL_H; ++c) {
            const int p = squares[r][c];
            if (p > 0) addPieceAttacks(squares, colourOf(p) == WHITE ? whiteAttacks : blackAttacks, r, c, p);
        }
}

void Board::applyToSquares(Move move, Colour mover) {
    const int fr = moveFromRow(move), fc = moveFromCol(move), tr = moveToRow(move), tc = moveToCol(move);
    squares[fr][fc] = EMPTY;
    if (isCastle(move)) {
        squares[tr][tc] = movePiece(move);
        const int rook = makePiece(mover, ROOK);
        if (tc == SHORT_CASTLE_KING_COL) {
            squares[tr][SHORT_CASTLE_ROOK_TO] = rook;
            squares[tr][SHORT_CASTLE_ROOK_FROM] = EMPTY;
        } else {
            squares[tr][LONG_CASTLE_ROOK_TO] = rook;
            squares[tr][LONG_CASTLE_ROOK_FROM] = EMPTY;
        }
    } else if (isPromotion(move)) {
        squares[tr][tc] = movePromotion(move);
    } else {
        squares[tr][tc] = movePiece(move);
        if (isEnPassant(move)) squares[fr][tc] = EMPTY;
    }
}

void Board::restoreSquares(Move move, Colour mover) {
    const int fr = moveFromRow(move), fc = moveFromCol(move), tr = moveToRow(move), tc = moveToCol(move);
    squares[fr][fc] = movePiece(move);
    if (isCastle(move)) {
        squares[tr][tc] = EMPTY;
        const int rook = makePiece(mover, ROOK);
        if (tc == SHORT_CASTLE_KING_COL) {
            squares[tr][SHORT_CASTLE_ROOK_FROM] = rook;
            squares[tr][SHORT_CASTLE_ROOK_TO] = EMPTY;
        } else {
            squares[tr][LONG_CASTLE_ROOK_FROM] = rook;
            squares[tr][LONG_CASTLE_ROOK_TO] = EMPTY;
        }
    } else if (isEnPassant(move)) {
        squares[tr][tc] = EMPTY;
        squares[fr][tc] = moveCaptured(move);
    } else {
        squares[tr][tc] = moveCaptured(move);
    }
}

template <int Delta>
void Board::updateLinesThrough(int row, int col, uint64_t occupied, LineSliders sliders) {
    // Each axis through the square: the first piece on either side. A slider on one side that moves
    // along the axis sees through the square (Delta +1, just vacated) or no longer does (Delta -1,
    // about to be occupied), which changes its counts up to and including the piece on the other side.
    // `occupied` holds every piece but the one on the square itself. Axis a runs along queenRays
    // entry `rising[a]` (rising bit order) and back along `falling[a]`. Most axes have no slider of
    // their kind at either end; the masks rule those out before any square is looked at.
    static constexpr int rising[4] = {0, 3, 5, 4}, falling[4] = {1, 2, 6, 7};
    const int square = squareIndex64(row, col);
    const uint64_t straight = stepMasks.straightLines[square] & sliders.straight;
    const uint64_t diagonal = stepMasks.diagonalLines[square] & sliders.diagonal;
    if ((straight | diagonal) == 0) return;
    for (int a = 0; a < 4; ++a) {
        const uint64_t risingRay = stepMasks.ray[square][rising[a]], fallingRay = stepMasks.ray[square][falling[a]];
        const uint64_t onAxis = (a < 2 ? straight : diagonal) & (risingRay | fallingRay);
        if (onAxis == 0) continue;
        const uint64_t up = risingRay & occupied;
        const uint64_t down = fallingRay & occupied;
        const uint64_t nearUp = up & (0 - up);
        const uint64_t nearDown = down != 0 ? uint64_t{1} << (63 - __builtin_clzll(down)) : 0;
        if (((nearUp | nearDown) & onAxis) == 0) continue;
        // The squares beyond the square on each side, up to and including the first piece there: what a slider
        // on the other side gains or loses (h8 and a1 have no ray in these directions: the stop of an empty one).
        const uint64_t beyondUp = risingRay & ~stepMasks.ray[__builtin_ctzll(up | (uint64_t{1} << 63))][rising[a]];
        const uint64_t beyondDown = fallingRay & ~stepMasks.ray[63 - __builtin_clzll(down | 1)][falling[a]];
        const uint64_t white = occupancyHistory[ply][WHITE];  // the pieces stand where they stood before the move
        if ((nearUp & onAxis) != 0)
            applyAttackMask<Delta>((nearUp & white) != 0 ? whiteAttacks : blackAttacks, beyondDown);
        if ((nearDown & onAxis) != 0)
            applyAttackMask<Delta>((nearDown & white) != 0 ? whiteAttacks : blackAttacks, beyondUp);
    }
}

void Board::liftPiece(int row, int col, uint64_t& occupied, LineSliders sliders) {
    const int p = squares[row][col];
    updatePieceAttacks<-1>(squares, colourOf(p) == WHITE ? whiteAttacks : blackAttacks, row, col, p, occupied);
    squares[row][col] = EMPTY;
    occupied &= ~(uint64_t{1} << squareIndex64(row, col));
    updateLinesThrough<1>(row, col, occupied, sliders);
}

void Board::placePiece(int row, int col, int piece, uint64_t& occupied, LineSliders sliders) {
    updateLinesThrough<-1>(row, col, occupied, sliders);
    occupied |= uint64_t{1} << squareIndex64(row, col);
    squares[row][col] = piece;
    updatePieceAttacks<1>(squares, colourOf(piece) == WHITE ? whiteAttacks : blackAttacks, row, col, piece, occupied);
}

void Board::applyToSquaresAndAttacks(Move move) {
    const int fr = moveFromRow(move), fc = moveFromCol(move), tr = moveToRow(move), tc = moveToCol(move);
    const int piece = movePiece(move), captured = moveCaptured(move);
    const int arriving = isPromotion(move) ? movePromotion(move) : piece;
    uint64_t occupied = occupancyHistory[ply][WHITE] | occupancyHistory[ply][BLACK];
    // The sliders before the move will do: the line updates only look at pieces in `occupied`, and each
    // of those stands where it stood before the move, but for the castling king, which is no slider.
    const LineSliders sliders{typeHistory[ply][ROOK] | typeHistory[ply][QUEEN],
                              typeHistory[ply][BISHOP] | typeHistory[ply][QUEEN]};
    if (isCastle(move)) {
        const int rook = makePiece(colourOf(piece), ROOK);
        const bool kingSide = tc == SHORT_CASTLE_KING_COL;
        liftPiece(fr, fc, occupied, sliders);
        liftPiece(tr, kingSide ? SHORT_CASTLE_ROOK_FROM : LONG_CASTLE_ROOK_FROM, occupied, sliders);
        placePiece(tr, tc, piece, occupied, sliders);
        placePiece(tr, kingSide ? SHORT_CASTLE_ROOK_TO : LONG_CASTLE_ROOK_TO, rook, occupied, sliders);
    } else if (isEnPassant(move)) {
        liftPiece(fr, fc, occupied, sliders);
        liftPiece(fr, tc, occupied, sliders);
        placePiece(tr, tc, piece, occupied, sliders);
    } else if (captured != 0) {
        // The to square stays occupied, so no line through it changes.
        liftPiece(fr, fc, occupied, sliders);
        AttackCount(*victimTable)[12] = colourOf(captured) == WHITE ? whiteAttacks : blackAttacks;
        updatePieceAttacks<-1>(squares, victimTable, tr, tc, captured, occupied);
        squares[tr][tc] = arriving;
        updatePieceAttacks<1>(squares, colourOf(arriving) == WHITE ? whiteAttacks : blackAttacks, tr, tc, arriving,
                              occupied);
    } else {
        liftPiece(fr, fc, occupied, sliders);
        placePiece(tr, tc, arriving, occupied, sliders);
    }
}

void Board::makeMove(Move move) {
    // The histories have MAX_PLY entries and this move writes entry ply + 1.
    if (ply + 1 >= MAX_PLY) throw std::out_of_range("makeMove: the game is longer than the board's histories");
    // Step 1. Decode.
    const int piece = movePiece(move), fr = moveFromRow(move), fc = moveFromCol(move);
    const int tr = moveToRow(move), tc = moveToCol(move), captured = moveCaptured(move);
    // Steps 2, 3 and 7. Squares and attack tables. Rather than rebuilding the tables of the new ply
    // (both after a capture, castling or a move touching an enemy line, else the mover's only), they
    // start as copies of this ply's and follow the square changes; the counts are the same.
    std::memcpy(whiteAttackHistory[ply + 1], whiteAttacks, sizeof whiteAttackHistory[0]);
    std::memcpy(blackAttackHistory[ply + 1], blackAttacks, sizeof blackAttackHistory[0]);
    whiteAttacks = whiteAttackHistory[ply + 1];
    blackAttacks = blackAttackHistory[ply + 1];
    applyToSquaresAndAttacks(move);
    {
        const Colour mover = colourOf(piece);
        const uint64_t from = 1ULL << squareIndex64(fr, fc), to = 1ULL << squareIndex64(tr, tc);
        const uint64_t rookJump = !isCastle(move)               ? 0
                                  : tc == SHORT_CASTLE_KING_COL ? (1ULL << squareIndex64(tr, SHORT_CASTLE_ROOK_FROM)) |
                                                                      (1ULL << squareIndex64(tr, SHORT_CASTLE_ROOK_TO))
                                                                : (1ULL << squareIndex64(tr, LONG_CASTLE_ROOK_FROM)) |
                                                                      (1ULL << squareIndex64(tr, LONG_CASTLE_ROOK_TO));
        const uint64_t victim = isEnPassant(move) ? 1ULL << squareIndex64(fr, tc) : captured != 0 ? to : 0;
        occupancyHistory[ply + 1][mover] = occupancyHistory[ply][mover] ^ from ^ to ^ rookJump;
        occupancyHistory[ply + 1][opposite(mover)] = occupancyHistory[ply][opposite(mover)] ^ victim;
        // The same changes by type. A victim of the arriving piece's type keeps its bit set: it flips twice.
        uint64_t* types = typeHistory[ply + 1];
        std::memcpy(types, typeHistory[ply], sizeof typeHistory[0]);
        types[typeOf(piece)] ^= from;
        types[typeOf(isPromotion(move) ? movePromotion(move) : piece)] ^= to;
        types[ROOK] ^= rookJump;
        types[typeOf(captured)] ^= victim;
    }
    // Step 4. Castling rights.
    if (castlingHistory[ply]->index == 0) {
        castlingHistory[ply + 1] = castlingHistory[ply];
    } else {
        const CastlingRights& after =
            CastlingRights::forIndex(castlingMasks.after(castlingHistory[ply]->index, fr, fc, tr, tc));
        castleWhiteShort = after.whiteShort;
        castleWhiteLong = after.whiteLong;
        castleBlackShort = after.blackShort;
        castleBlackLong = after.blackLong;
        castlingHistory[ply + 1] = &after;
    }
    // Step 5. King squares.
    if (piece == WHITE_KING) {
        whiteKingRow = tr;
        whiteKingCol = tc;
    } else if (piece == BLACK_KING) {
        blackKingRow = tr;
        blackKingCol = tc;
    }
    // Step 6. History, side, ply.
    moveHistory[ply] = move;
    sideToMove = opposite(sideToMove);
    ++ply;
    // Step 8. En-passant file after a two-square pawn advance.
    epFileHistory[ply] = ((piece == WHITE_PAWN && tr == fr + 2) || (piece == BLACK_PAWN && tr == fr - 2)) ? fc : 0;
    // Step 9. Keys.
    keyHistory[ply - 1] = updateKey(keyHistory[ply - 2], move, sideToMove);
    pawnKeyHistory[ply - 1] = (typeOf(piece) == PAWN || typeOf(captured) == PAWN || isPromotion(move))
                                  ? updatePawnKey(pawnKeyHistory[ply - 2], move)
                                  : pawnKeyHistory[ply - 2];
    // Step 10. Material.
    updateMaterial(1, move);
#ifdef TOLVAR_DEBUG_CHECKS
    abortIfInconsistent("makeMove");
#endif
}

void Board::unmakeMove() {
    if (ply <= setupPly) throw std::out_of_range("unmakeMove: no move to take back");
    // Step 1. The move and the rights of the position it was played in.
    const Move m = moveHistory[ply - 1];
    const CastlingRights& rights = *castlingHistory[ply - 1];
    castleWhiteShort = rights.whiteShort;
    castleWhiteLong = rights.whiteLong;
    castleBlackShort = rights.blackShort;
    castleBlackLong = rights.blackLong;
    // Step 2. King square.
    const int piece = movePiece(m);
    if (piece == WHITE_KING) {
        whiteKingRow = moveFromRow(m);
        whiteKingCol = moveFromCol(m);
    } else if (piece == BLACK_KING) {
        blackKingRow = moveFromRow(m);
        blackKingCol = moveFromCol(m);
    }
    // Step 3. Squares; the side that moved is the one not to move now.
    restoreSquares(m, opposite(sideToMove));
    // Step 4. Side, ply, attack tables of the restored ply.
    sideToMove = opposite(sideToMove);
    --ply;
    whiteAttacks = whiteAttackHistory[ply];
    blackAttacks = blackAttackHistory[ply];
    // Step 5. Material.
    updateMaterial(-1, m);
#ifdef TOLVAR_DEBUG_CHECKS
    abortIfInconsistent("unmakeMove");
#endif
}

void Board::updateMaterial(int sign, Move move) {
    const int captured = moveCaptured(move), promotion = movePromotion(move);
    if (captured == 0 && promotion == 0) return;
    const float s = static_cast<float>(sign);
    float& mover = isWhitePiece(movePiece(move)) ? whiteMaterial : blackMaterial;
    float& victim = isWhitePiece(movePiece(move)) ? blackMaterial : whiteMaterial;
    if (promotion != 0) {
        const float difference = pieceValue(promotion) - pieceValue(movePiece(move));
        const float change = s * difference;
        mover = mover + change;
    }
    if (captured != 0) {
        const float change = s * pieceValue(captured);
        victim = victim - change;
    }
}

void Board::makeNullMove() {
    sideToMove = opposite(sideToMove);
    keyHistory[ply - 1] ^= PositionKeys::sideKey;
}

void Board::unmakeNullMove() {
    sideToMove = opposite(sideToMove);
    keyHistory[ply - 1] ^= PositionKeys::sideKey;
}
