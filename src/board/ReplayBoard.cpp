#include "board/ReplayBoard.h"

#include "board/AttackTables.h"
#include "board/Board.h"
#include "board/CastlingRights.h"

namespace {

// Generation order of the four promotion pieces (as in MoveGeneration.cpp).
constexpr PieceType promotionOrder[4] = {QUEEN, ROOK, KNIGHT, BISHOP};
// More candidates than any token can have: at most ten pieces of a kind reach one square, and a pawn
// token of the form "ee" names at most two pushes of each of six pawns, four promotions each at most.
constexpr int MAX_CANDIDATES = 64;

bool isEnemy(int content, Colour own) { return content > 0 && colourOf(content) != own; }

}  // namespace

ReplayBoard::ReplayBoard(const Board& board) {
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 12; ++c) squares[r][c] = board.squares[r][c];
    sideToMove = board.sideToMove;
    kingRow[WHITE] = board.whiteKingRow;
    kingCol[WHITE] = board.whiteKingCol;
    kingRow[BLACK] = board.blackKingRow;
    kingCol[BLACK] = board.blackKingCol;
    castling = CastlingRights::forFlags(board.castleWhiteShort, board.castleWhiteLong, board.castleBlackShort,
                                        board.castleBlackLong)
                   .index;
    // Generation's test: the move that led here (a set-up writes one) was an enemy pawn's double step.
    // Generation skips it on the first ply, where no pawn can take White's first move anyway.
    const Move last = board.moveHistory[board.ply - 1];
    const bool whiteMay =
        sideToMove == WHITE && movePiece(last) == BLACK_PAWN && moveFromRow(last) == ROW_7 && moveToRow(last) == ROW_5;
    const bool blackMay =
        sideToMove == BLACK && movePiece(last) == WHITE_PAWN && moveFromRow(last) == ROW_2 && moveToRow(last) == ROW_4;
    epFile = last != NO_MOVE && (whiteMay || blackMay) ? moveToCol(last) : 0;
    inCheck = attacked(kingRow[sideToMove], kingCol[sideToMove], opposite(sideToMove));
}

void ReplayBoard::resetToInitial() {
    placeStartSquares(squares);
    sideToMove = WHITE;
    kingRow[WHITE] = ROW_1;
    kingRow[BLACK] = ROW_8;
    kingCol[WHITE] = kingCol[BLACK] = KING_HOME_COL;
    castling = 15;
    epFile = 0;
    inCheck = false;
}

bool ReplayBoard::attacked(int row, int col, Colour by) const { return squareAttackedOnGrid(squares, row, col, by); }

// Generation's conditions: the right (which guarantees the rook), the king at home, the squares between
// empty, and the king's square and the two it crosses or reaches not attacked.
bool ReplayBoard::castleAllowed(bool kingSide) const {
    const Colour own = sideToMove, enemy = opposite(own);
    const int home = homeRow(own);
    const int right = (own == WHITE ? 1 : 4) << (kingSide ? 0 : 1);
    if ((castling & right) == 0 || squares[home][KING_HOME_COL] != makePiece(own, KING)) return false;
    if (kingSide)
        return squares[home][COL_F] == EMPTY && squares[home][COL_G] == EMPTY && !inCheck &&
               !attacked(home, COL_F, enemy) && !attacked(home, COL_G, enemy);
    return squares[home][COL_B] == EMPTY && squares[home][COL_C] == EMPTY && squares[home][COL_D] == EMPTY &&
           !inCheck && !attacked(home, COL_D, enemy) && !attacked(home, COL_C, enemy);
}

Move ReplayBoard::readSan(std::string_view token) {
    SanFields fields;
    if (!readSanFields(token, sideToMove, fields)) return NO_MOVE;
    return findSanMove(fields);
}

Move ReplayBoard::findSanMove(const SanFields& f) {
    const Colour own = sideToMove;
    // Step 1. Castling: the one move of its kind, when generation would list it.
    if (f.castle) {
        if (!castleAllowed(f.toCol == SHORT_CASTLE_KING_COL)) return NO_MOVE;
        const int home = homeRow(own);
        return makeMoveCode(home, KING_HOME_COL, home, f.toCol, f.piece, 0);
    }
    Move list[MAX_CANDIDATES];
    int n = 0;
    auto fromFits = [&](int r, int c) { return (!f.fromRow || r == f.fromRow) && (!f.fromCol || c == f.fromCol); };
    if (typeOf(f.piece) == PAWN) {
        const int dr = own == WHITE ? 1 : -1;
        // Step 2. En passant, which generation lists first.
        const int epRow = own == WHITE ? ROW_5 : ROW_4;  // where both pawns stand
        if (epFile != 0 && f.toCol == epFile && f.promotion == 0 && (f.toRow == 0 || f.toRow == epRow + dr))
            for (int c = epFile - 1; c <= epFile + 1; c += 2)
                if (squares[epRow][c] == f.piece && fromFits(epRow, c)) list[n++] = enPassantMove(own, c, epFile);
        // Step 3. A pawn's moves that fit, in its generation order: push, double push, capture to the
        // left, to the right; from the last row but one each is four promotions.
        const int startRow = own == WHITE ? ROW_2 : ROW_7;
        const int lastButOne = own == WHITE ? ROW_7 : ROW_2;
        auto addPawnMoves = [&](int r, int c) {
            auto add = [&](int tr, int tc, int captured) {
                if (tc != f.toCol || (f.toRow && tr != f.toRow)) return;
                if (r != lastButOne) {
                    if (f.promotion == 0) list[n++] = makeMoveCode(r, c, tr, tc, f.piece, captured);
                    return;
                }
                for (PieceType type : promotionOrder) {
                    const int promotion = makePiece(own, type);
                    if (f.promotion == 0 || f.promotion == promotion)
                        list[n++] = makeMoveCode(r, c, tr, tc, f.piece, captured, promotion);
                }
            };
            const int nr = r + dr;
            if (squares[nr][c] == EMPTY) {
                add(nr, c, EMPTY);
                if (r == startRow && squares[nr + dr][c] == EMPTY) add(nr + dr, c, EMPTY);
            }
            if (isEnemy(squares[nr][c - 1], own)) add(nr, c - 1, squares[nr][c - 1]);
            if (isEnemy(squares[nr][c + 1], own)) add(nr, c + 1, squares[nr][c + 1]);
        };
        // Step 4. The pawns that may fit, in square order (rows upwards, then cols): with a to row only
        // the two rows behind it and the three files round it; "ed" names no row, so every row.
        const int firstRow = f.toRow == 0 ? ROW_1 : own == WHITE ? f.toRow - 2 : f.toRow + 1;
        const int lastRow = f.toRow == 0 ? ROW_8 : firstRow + 1;
        const int firstCol = f.toRow == 0 ? COL_A : f.toCol - 1;
        const int lastCol = f.toRow == 0 ? COL_H : f.toCol + 1;
        for (int r = firstRow; r <= lastRow; ++r)
            for (int c = firstCol; c <= lastCol; ++c)
                if (squares[r][c] == f.piece && fromFits(r, c)) addPawnMoves(r, c);
    } else {
        // Step 5. Pieces: looking back from the target, which must be empty or hold an enemy.
        const int tr = f.toRow, tc = f.toCol;
        if (tr == 0) return NO_MOVE;
        const int target = squares[tr][tc];
        if (target != EMPTY && !isEnemy(target, own)) return NO_MOVE;
        auto consider = [&](int r, int c) {
            if (squares[r][c] == f.piece && fromFits(r, c)) list[n++] = makeMoveCode(r, c, tr, tc, f.piece, target);
        };
        const PieceType type = typeOf(f.piece);
        if (type == KNIGHT) {
            for (const auto& s : knightSteps) consider(tr + s[0], tc + s[1]);
        } else if (type == KING) {
            for (const auto& s : kingSteps) consider(tr + s[0], tc + s[1]);
        } else {
            const int first = type == BISHOP ? 4 : 0;
            const int last = type == ROOK ? 4 : 8;
            for (int d = first; d < last; ++d) {
                int r = tr + queenRays[d][0], c = tc + queenRays[d][1];
                while (squares[r][c] == EMPTY) {
                    r += queenRays[d][0];
                    c += queenRays[d][1];
                }
                consider(r, c);
            }
        }
        // Generation visits the pieces in square order.
        for (int i = 1; i < n; ++i) {
            const Move m = list[i];
            const int key = moveFromRow(m) * 16 + moveFromCol(m);
            int j = i;
            for (; j > 0 && moveFromRow(list[j - 1]) * 16 + moveFromCol(list[j - 1]) > key; --j) list[j] = list[j - 1];
            list[j] = m;
        }
    }
    return firstLegal(list, n);
}

// The first candidate that leaves its own king unattacked. In check, a move other than the king's gets
// the check bit when it attacks the enemy king, as the legality test of generation sets it.
Move ReplayBoard::firstLegal(const Move* candidates, int count) {
    if (count == 0) return NO_MOVE;
    const Colour own = sideToMove, enemy = opposite(own);
    const int kr = kingRow[own], kc = kingCol[own];
    for (int i = 0; i < count; ++i) {
        const Move m = candidates[i];
        const int fr = moveFromRow(m), fc = moveFromCol(m), tr = moveToRow(m), tc = moveToCol(m);
        const int piece = movePiece(m);
        const int atTarget = squares[tr][tc];
        if (typeOf(piece) == KING) {
            squares[fr][fc] = EMPTY;
            squares[tr][tc] = piece;
            const bool safe = !attacked(tr, tc, enemy);
            squares[tr][tc] = atTarget;
            squares[fr][fc] = piece;
            if (safe) return m;
            continue;
        }
        if (!inCheck && !isEnPassant(m)) {
            // Not in check, only a piece that leaves a line through its king can uncover it.
            const bool leavesLine = (fc == kc && tc != kc) || (fr == kr && tr != kr) ||
                                    (fr - fc == kr - kc && tr - tc != kr - kc) ||
                                    (fr + fc == kr + kc && tr + tc != kr + kc);
            if (!leavesLine) return m;
        }
        const int passed = squares[fr][tc];  // the pawn an en-passant capture takes
        squares[fr][fc] = EMPTY;
        squares[tr][tc] = isPromotion(m) ? movePromotion(m) : piece;
        if (isEnPassant(m)) squares[fr][tc] = EMPTY;
        const bool legal = inCheck ? !attacked(kr, kc, enemy) : !lineAttackedOnGrid(squares, kr, kc, enemy);
        const bool givesCheck = legal && inCheck && attacked(kingRow[enemy], kingCol[enemy], own);
        if (isEnPassant(m)) squares[fr][tc] = passed;
        squares[tr][tc] = atTarget;
        squares[fr][fc] = piece;
        if (legal) return givesCheck ? withCheckFlag(m) : m;
    }
    return NO_MOVE;
}

void ReplayBoard::makeMove(Move move) {
    const int fr = moveFromRow(move), fc = moveFromCol(move), tr = moveToRow(move), tc = moveToCol(move);
    const int piece = movePiece(move);
    const Colour mover = colourOf(piece);
    squares[fr][fc] = EMPTY;
    if (isCastle(move)) {
        squares[tr][tc] = piece;
        const bool kingSide = tc == SHORT_CASTLE_KING_COL;
        squares[tr][kingSide ? SHORT_CASTLE_ROOK_FROM : LONG_CASTLE_ROOK_FROM] = EMPTY;
        squares[tr][kingSide ? SHORT_CASTLE_ROOK_TO : LONG_CASTLE_ROOK_TO] = makePiece(mover, ROOK);
    } else if (isPromotion(move)) {
        squares[tr][tc] = movePromotion(move);
    } else {
        squares[tr][tc] = piece;
        if (isEnPassant(move)) squares[fr][tc] = EMPTY;
    }
    if (typeOf(piece) == KING) {
        kingRow[mover] = tr;
        kingCol[mover] = tc;
    }
    castling = castlingMasks.after(castling, fr, fc, tr, tc);
    epFile = typeOf(piece) == PAWN && (tr - fr == 2 || fr - tr == 2) ? fc : 0;
    sideToMove = opposite(sideToMove);
    // The enemy king was not attacked before the move (the position was legal), so only the pieces
    // that arrived can attack it now, or a slider whose line through a square just left reaches it.
    const int kr = kingRow[sideToMove], kc = kingCol[sideToMove];
    if (isCastle(move)) {
        const bool kingSide = tc == SHORT_CASTLE_KING_COL;
        const int rookCol = kingSide ? SHORT_CASTLE_ROOK_TO : LONG_CASTLE_ROOK_TO;
        inCheck = reaches(tr, rookCol, kr, kc) || uncovers(fr, fc, kr, kc, mover) ||
                  uncovers(fr, kingSide ? SHORT_CASTLE_ROOK_FROM : LONG_CASTLE_ROOK_FROM, kr, kc, mover);
    } else {
        inCheck = reaches(tr, tc, kr, kc) || uncovers(fr, fc, kr, kc, mover) ||
                  (isEnPassant(move) && uncovers(fr, tc, kr, kc, mover));
    }
}

// Does the piece on (r, c) attack (kr, kc)? A king never does: the kings are never next to each other.
bool ReplayBoard::reaches(int r, int c, int kr, int kc) const {
    const int piece = squares[r][c];
    const int dr = kr - r, dc = kc - c;
    switch (typeOf(piece)) {
        case PAWN:
            return dr == (colourOf(piece) == WHITE ? 1 : -1) && (dc == 1 || dc == -1);
        case KNIGHT:
            return (dr * dr == 1 && dc * dc == 4) || (dr * dr == 4 && dc * dc == 1);
        case BISHOP:
            if (dr != dc && dr != -dc) return false;
            break;
        case ROOK:
            if (dr != 0 && dc != 0) return false;
            break;
        case QUEEN:
            if (dr != dc && dr != -dc && dr != 0 && dc != 0) return false;
            break;
        default:
            return false;
    }
    // A slider in line: every square between must be empty.
    const int sr = (dr > 0) - (dr < 0), sc = (dc > 0) - (dc < 0);
    for (int i = r + sr, j = c + sc; i != kr || j != kc; i += sr, j += sc)
        if (squares[i][j] != EMPTY) return false;
    return true;
}

// Does a slider of `by` see (kr, kc) along the line through the empty square (r, c)?
bool ReplayBoard::uncovers(int r, int c, int kr, int kc, Colour by) const {
    const int dr = r - kr, dc = c - kc;
    if (dr != 0 && dc != 0 && dr != dc && dr != -dc) return false;
    const int sr = (dr > 0) - (dr < 0), sc = (dc > 0) - (dc < 0);
    int i = kr + sr, j = kc + sc;
    while (squares[i][j] == EMPTY) {
        i += sr;
        j += sc;
    }
    const int p = squares[i][j];
    return p == makePiece(by, QUEEN) || p == makePiece(by, sr == 0 || sc == 0 ? ROOK : BISHOP);
}
