#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "board/AttackTables.h"
#include "board/Board.h"

namespace {
#ifdef TOLVAR_DEBUG_CHECKS
void abortIfInconsistent(const Board& board, const char* where) {
    const std::string error = board.consistencyError();
    if (!error.empty()) {
        std::fprintf(stderr, "Board inconsistent after %s at ply %d: %s\n", where, board.ply, error.c_str());
        std::abort();
    }
}
#endif
}  // namespace

void Board::computeAttacks(int mode) {
    // Step 1. The tables of the current ply.
    whiteAttacks = whiteAttackHistory[ply];
    blackAttacks = blackAttackHistory[ply];
    // Step 2. Clear the rebuilt table(s), copy the kept one. Whole tables are moved: their
    // border entries are 0 in every ply, so this equals touching the playing area only.
    if (mode == 0) {
        std::memset(whiteAttacks, 0, sizeof whiteAttackHistory[0]);
        std::memset(blackAttacks, 0, sizeof blackAttackHistory[0]);
    } else if (mode == 1) {
        std::memset(whiteAttacks, 0, sizeof whiteAttackHistory[0]);
        std::memcpy(blackAttacks, blackAttackHistory[ply - 1], sizeof blackAttackHistory[0]);
    } else {
        std::memset(blackAttacks, 0, sizeof blackAttackHistory[0]);
        std::memcpy(whiteAttacks, whiteAttackHistory[ply - 1], sizeof whiteAttackHistory[0]);
    }
    // Step 3. Add the attacks of every piece of the rebuilt colour(s).
    for (int r = 2; r <= 9; ++r)
        for (int c = 2; c <= 9; ++c) {
            const int p = squares[r][c];
            if (p <= 0) continue;
            if ((p & 1) == 0) {
                if (mode != 2) addPieceAttacks(squares, whiteAttacks, r, c, p);
            } else {
                if (mode != 1) addPieceAttacks(squares, blackAttacks, r, c, p);
            }
        }
}

void Board::applyToSquares(Move move, bool whiteMoves) {
    const int fr = moveFromRow(move), fc = moveFromCol(move), tr = moveToRow(move), tc = moveToCol(move);
    squares[fr][fc] = EMPTY;
    if (isCastle(move)) {
        squares[tr][tc] = movePiece(move);
        const int rook = whiteMoves ? WHITE_ROOK : BLACK_ROOK;
        if (tc == 8) {
            squares[tr][7] = rook;
            squares[tr][9] = EMPTY;
        } else {
            squares[tr][5] = rook;
            squares[tr][2] = EMPTY;
        }
    } else if (isPromotion(move)) {
        squares[tr][tc] = movePromotion(move);
    } else {
        squares[tr][tc] = movePiece(move);
        if (isEnPassant(move)) squares[fr][tc] = EMPTY;
    }
}

void Board::restoreSquares(Move move, bool whiteMoves) {
    const int fr = moveFromRow(move), fc = moveFromCol(move), tr = moveToRow(move), tc = moveToCol(move);
    squares[fr][fc] = movePiece(move);
    if (isCastle(move)) {
        squares[tr][tc] = EMPTY;
        const int rook = whiteMoves ? WHITE_ROOK : BLACK_ROOK;
        if (tc == 8) {
            squares[tr][9] = rook;
            squares[tr][7] = EMPTY;
        } else {
            squares[tr][2] = rook;
            squares[tr][5] = EMPTY;
        }
    } else if (isEnPassant(move)) {
        squares[tr][tc] = EMPTY;
        squares[fr][tc] = moveCaptured(move);
    } else {
        squares[tr][tc] = moveCaptured(move);
    }
}

void Board::makeMove(Move move) {
    // The histories have MAX_PLY entries and this move writes entry ply + 1.
    if (ply + 1 >= MAX_PLY) throw std::out_of_range("makeMove: the game is longer than the board's histories");
    // Step 1. Decode.
    const int piece = movePiece(move), fr = moveFromRow(move), fc = moveFromCol(move);
    const int tr = moveToRow(move), tc = moveToCol(move), captured = moveCaptured(move);
    const bool castle = isCastle(move);
    // Step 2. Attack-update mode: a quiet move that touches no enemy line cannot change the enemy's attacks.
    int mode = 0;
    if (captured == 0 && !castle) {
        const int(*enemy)[12] = whiteToMove ? blackAttacks : whiteAttacks;
        if (enemy[fr][fc] == 0 && enemy[tr][tc] == 0) mode = whiteToMove ? 1 : 2;
    }
    // Step 3. Squares.
    applyToSquares(move, whiteToMove);
    // Step 4. Castling rights.
    if (castlingHistory[ply]->index == 0) {
        castlingHistory[ply + 1] = castlingHistory[ply];
    } else {
        if (castleWhiteShort &&
            (piece == WHITE_KING || (piece == WHITE_ROOK && fr == 2 && fc == 9) ||
             (captured == WHITE_ROOK && tr == 2 && tc == 9)))
            castleWhiteShort = false;
        if (castleWhiteLong &&
            (piece == WHITE_KING || (piece == WHITE_ROOK && fr == 2 && fc == 2) ||
             (captured == WHITE_ROOK && tr == 2 && tc == 2)))
            castleWhiteLong = false;
        if (castleBlackShort &&
            (piece == BLACK_KING || (piece == BLACK_ROOK && fr == 9 && fc == 9) ||
             (captured == BLACK_ROOK && tr == 9 && tc == 9)))
            castleBlackShort = false;
        if (castleBlackLong &&
            (piece == BLACK_KING || (piece == BLACK_ROOK && fr == 9 && fc == 2) ||
             (captured == BLACK_ROOK && tr == 9 && tc == 2)))
            castleBlackLong = false;
        castlingHistory[ply + 1] =
            &CastlingRights::forFlags(castleWhiteShort, castleWhiteLong, castleBlackShort, castleBlackLong);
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
    whiteToMove = !whiteToMove;
    ++ply;
    // Step 7. Attack tables.
    computeAttacks(mode);
    // Step 8. En-passant file after a two-square pawn advance.
    epFileHistory[ply] = ((piece == WHITE_PAWN && tr == fr + 2) || (piece == BLACK_PAWN && tr == fr - 2)) ? fc : 0;
    // Step 9. Keys (not during the legality test's trial moves).
    if (keysEnabled) {
        keyHistory[ply - 1] = updateKey(keyHistory[ply - 2], move, whiteToMove);
        pawnKeyHistory[ply - 1] = ((piece >> 1) == 1 || (captured >> 1) == 1 || isPromotion(move))
                                      ? updatePawnKey(pawnKeyHistory[ply - 2], move)
                                      : pawnKeyHistory[ply - 2];
    }
    // Step 10. Material.
    updateMaterial(1, move);
#ifdef TOLVAR_DEBUG_CHECKS
    if (keysEnabled) abortIfInconsistent(*this, "makeMove");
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
    restoreSquares(m, !whiteToMove);
    // Step 4. Side, ply, attack tables of the restored ply.
    whiteToMove = !whiteToMove;
    --ply;
    whiteAttacks = whiteAttackHistory[ply];
    blackAttacks = blackAttackHistory[ply];
    // Step 5. Material.
    updateMaterial(-1, m);
#ifdef TOLVAR_DEBUG_CHECKS
    if (keysEnabled) abortIfInconsistent(*this, "unmakeMove");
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
