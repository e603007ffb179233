#include <cstdio>
#include <stdexcept>

#include "board/AttackTables.h"
#include "board/Board.h"

namespace {
// Generation order of the four promotion pieces.
constexpr PieceType promotionOrder[4] = {QUEEN, ROOK, KNIGHT, BISHOP};

// canMoveTo by the mover's colour bit, indexed by square content + 1 (-1 border .. 13): true for an
// empty square or an enemy piece.
constexpr bool openTarget[2][15] = {
    {false, true, false, false, true, false, true, false, true, false, true, false, true, false, true},
    {false, true, false, true, false, true, false, true, false, true, false, true, false, true, false},
};

// addIfLegal's first test, taken once per piece: with no king attacked, a piece that no enemy attacks cannot be
// pinned, and one on no line through its king cannot leave one. Every move of such a piece is legal as it is.
inline bool movesFreely(bool kingAttacked, int enemyCount, int r, int c, int kr, int kc) {
    return !kingAttacked && (enemyCount == 0 || (r != kr && c != kc && r - c != kr - kc && r + c != kr + kc));
}

}  // namespace

inline void Board::appendMove(int* list, Move move) {
    // One slot must stay free for the terminating -1.
    if (moveCount >= listCapacity - 1) throw std::length_error("move list too short for the moves of this position");
    list[moveCount++] = move;
}

bool Board::lineAttacked(int kingRow, int kingCol, Colour by) const {
    return lineAttackedOnGrid(squares, kingRow, kingCol, by);
}

bool Board::squareAttacked(int row, int col, Colour by) const { return squareAttackedOnGrid(squares, row, col, by); }

void Board::addIfLegal(int* list, Move move) {
    const int fr = moveFromRow(move), fc = moveFromCol(move), tr = moveToRow(move), tc = moveToCol(move);
    const bool white = sideToMove == WHITE;
    int kr = white ? whiteKingRow : blackKingRow;
    int kc = white ? whiteKingCol : blackKingCol;
    const AttackCount(*enemy)[12] = white ? blackAttacks : whiteAttacks;
    const bool kingAttacked = isInCheck();

    // Step 1. Shortcut: with no king attacked, a piece no enemy attacks cannot be pinned, and one
    // that stays on every line through its king cannot uncover it.
    if (!kingAttacked && !isEnPassant(move)) {
        if (enemy[fr][fc] == 0) {
            appendMove(list, move);
            return;
        }
        const bool leavesLine = (fc == kc && tc != kc) || (fr == kr && tr != kr) ||
                                (fr - fc == kr - kc && tr - tc != kr - kc) ||
                                (fr + fc == kr + kc && tr + tc != kr + kc);
        if (!leavesLine) {
            appendMove(list, move);
            return;
        }
    }
    if (typeOf(movePiece(move)) == KING) {
        // Step 2. A king may not step onto an attacked square; lines through its old square are
        // checked below with the king moved.
        if (enemy[tr][tc] > 0) return;
        kr = tr;
        kc = tc;
    } else if (kingAttacked) {
        // Step 3. In check: play the move on the squares and look at both kings there. Both attack tests
        // follow the rules the attack tables count by, so this is what making the move would show, at a
        // fraction of the cost.
        applyToSquares(move, sideToMove);
        const bool illegal = squareAttacked(kr, kc, opposite(sideToMove));
        const bool givesCheck = white ? squareAttacked(blackKingRow, blackKingCol, WHITE)
                                      : squareAttacked(whiteKingRow, whiteKingCol, BLACK);
        restoreSquares(move, sideToMove);
        if (!illegal) appendMove(list, givesCheck ? withCheckFlag(move) : move);
        return;
    }
    // Step 4. Line test on the squares alone: does an enemy slider now see the king?
    applyToSquares(move, sideToMove);
    const bool attacked = lineAttacked(kr, kc, opposite(sideToMove));
    restoreSquares(move, sideToMove);
    if (!attacked) appendMove(list, move);
}

void Board::addEnPassantCaptures(int* list) {
    if (ply <= 2) return;
    const Move last = moveHistory[ply - 1];
    const int c = moveToCol(last);
    if (sideToMove == WHITE && moveToRow(last) == ROW_5 && moveFromRow(last) == ROW_7 &&
        movePiece(last) == BLACK_PAWN) {
        if (squares[ROW_5][c - 1] == WHITE_PAWN) addIfLegal(list, enPassantMove(WHITE, c - 1, c));
        if (squares[ROW_5][c + 1] == WHITE_PAWN) addIfLegal(list, enPassantMove(WHITE, c + 1, c));
    } else if (sideToMove == BLACK && moveToRow(last) == ROW_4 && moveFromRow(last) == ROW_2 &&
               movePiece(last) == WHITE_PAWN) {
        if (squares[ROW_4][c - 1] == BLACK_PAWN) addIfLegal(list, enPassantMove(BLACK, c - 1, c));
        if (squares[ROW_4][c + 1] == BLACK_PAWN) addIfLegal(list, enPassantMove(BLACK, c + 1, c));
    }
}

Move Board::legalMove(Move move) {
    int list[MAX_MOVES];
    return findMove(list, generateMoves(list, MAX_MOVES), move);
}

int Board::generateMoves(int* list, int capacity) {
    if (capacity < 1) throw std::length_error("move list has no room");
    listCapacity = capacity;
    // Step 1. The list starts empty; addIfLegal appends behind moveCount.
    moveCount = 0;
    const Colour own = sideToMove;
    const bool white = own == WHITE;
    const AttackCount(*enemyAttacks)[12] = white ? blackAttacks : whiteAttacks;
    // Step 2. En passant, derived from the move that led here.
    addEnPassantCaptures(list);
    // Step 3. Castling; the flags guarantee the rooks. The squares between king and rook are empty and
    // the king's square and the two it crosses or reaches are not attacked.
    {
        const int home = homeRow(own), king = makePiece(own, KING);
        const bool kingHome = squares[home][KING_HOME_COL] == king;
        if ((white ? castleWhiteShort : castleBlackShort) && squares[home][COL_F] == EMPTY &&
            squares[home][COL_G] == EMPTY && enemyAttacks[home][COL_E] == 0 && enemyAttacks[home][COL_F] == 0 &&
            enemyAttacks[home][COL_G] == 0 && kingHome)
            addIfLegal(list, makeMoveCode(home, KING_HOME_COL, home, SHORT_CASTLE_KING_COL, king, 0));
        if ((white ? castleWhiteLong : castleBlackLong) && squares[home][COL_B] == EMPTY &&
            squares[home][COL_C] == EMPTY && squares[home][COL_D] == EMPTY && enemyAttacks[home][COL_E] == 0 &&
            enemyAttacks[home][COL_D] == 0 && enemyAttacks[home][COL_C] == 0 && kingHome)
            addIfLegal(list, makeMoveCode(home, KING_HOME_COL, home, LONG_CASTLE_KING_COL, king, 0));
    }
    // Step 4. Pieces in square order (rows 2..9, cols 2..9), visited through the occupancy bits.
    // The first test of addIfLegal depends only on the from square: when no king is attacked and no
    // enemy attacks the piece, or it stands on no line through its king, every move of it is legal
    // and is appended here without further tests.
    // The count is kept in a local (list writes could alias the member) and handed over around
    // every call of addIfLegal.
    const bool kingAttacked = isInCheck();
    const bool* open = openTarget[own];
    const int kr = white ? whiteKingRow : blackKingRow, kc = white ? whiteKingCol : blackKingCol;
    const int limit = listCapacity - 1;
    int count = moveCount;
    bool freePiece = false;
    auto add = [&](Move m) {
        if (freePiece) {
            if (count >= limit) throw std::length_error("move list too short for the moves of this position");
            list[count++] = m;
        } else {
            moveCount = count;
            addIfLegal(list, m);
            count = moveCount;
        }
    };
    for (uint64_t pieces = occupancyHistory[ply][own]; pieces != 0; pieces &= pieces - 1) {
        const int index = __builtin_ctzll(pieces);
        const int r = (index >> 3) + ROW_1, c = (index & 7) + COL_A;
        const int p = squares[r][c];
        freePiece = movesFreely(kingAttacked, enemyAttacks[r][c], r, c, kr, kc);
        switch (typeOf(p)) {
            case PAWN: {
                const int dr = white ? 1 : -1;
                const int nr = r + dr;
                if (r != (white ? ROW_7 : ROW_2)) {
                    if (squares[nr][c] == EMPTY) {
                        add(makeMoveCode(r, c, nr, c, p, 0));
                        if (r == (white ? ROW_2 : ROW_7) && squares[nr + dr][c] == EMPTY)
                            add(makeMoveCode(r, c, nr + dr, c, p, 0));
                    }
                    const int left = squares[nr][c - 1], right = squares[nr][c + 1];
                    if (left > 0 && open[left + 1]) add(makeMoveCode(r, c, nr, c - 1, p, left));
                    if (right > 0 && open[right + 1]) add(makeMoveCode(r, c, nr, c + 1, p, right));
                } else {
                    if (squares[nr][c] == EMPTY)
                        for (PieceType promo : promotionOrder)
                            add(makeMoveCode(r, c, nr, c, p, 0, makePiece(own, promo)));
                    for (int tc = c - 1; tc <= c + 1; tc += 2) {
                        const int victim = squares[nr][tc];
                        if (victim > 0 && open[victim + 1])
                            for (PieceType promo : promotionOrder)
                                add(makeMoveCode(r, c, nr, tc, p, victim, makePiece(own, promo)));
                    }
                }
                break;
            }
            case KNIGHT:
                for (const auto& s : knightSteps) {
                    const int x = squares[r + s[0]][c + s[1]];
                    if (open[x + 1]) add(makeMoveCode(r, c, r + s[0], c + s[1], p, x));
                }
                break;
            case BISHOP:
            case ROOK:
            case QUEEN: {
                const int first = typeOf(p) == BISHOP ? 4 : 0;
                const int last = typeOf(p) == ROOK ? 4 : 8;
                for (int d = first; d < last; ++d) {
                    const int dr = queenRays[d][0], dc = queenRays[d][1];
                    int rr = r + dr, cc = c + dc;
                    for (;;) {
                        const int x = squares[rr][cc];
                        if (!open[x + 1]) break;
                        add(makeMoveCode(r, c, rr, cc, p, x));
                        if (x != EMPTY) break;
                        rr += dr;
                        cc += dc;
                    }
                }
                break;
            }
            case KING:
                for (const auto& s : kingSteps) {
                    const int rr = r + s[0], cc = c + s[1];
                    const int x = squares[rr][cc];
                    if (open[x + 1] && enemyAttacks[rr][cc] == 0) add(makeMoveCode(r, c, rr, cc, p, x));
                }
                break;
            default:
                break;
        }
    }
    moveCount = count;
    // Step 5. Terminate.
    list[moveCount] = NO_MOVE;
    return moveCount;
}

int Board::generateCaptures(int* list, int capacity) {
    if (capacity < 1) throw std::length_error("move list has no room");
    listCapacity = capacity;
    // Step 1. En passant as in generateMoves; no castling.
    moveCount = 0;
    const Colour own = sideToMove;
    const bool white = own == WHITE;
    addEnPassantCaptures(list);
    // Step 2. Captures piece by piece, in square order, screened by what the target square risks.
    const AttackCount(*ownAttacks)[12] = white ? whiteAttacks : blackAttacks;
    const AttackCount(*enemyAttacks)[12] = white ? blackAttacks : whiteAttacks;
    auto isEnemy = [&](int x) { return x > 0 && colourOf(x) != own; };
    // As in generateMoves: every move of a piece that cannot be pinned is legal as it stands.
    const bool kingAttacked = isInCheck();
    const int kr = white ? whiteKingRow : blackKingRow, kc = white ? whiteKingCol : blackKingCol;
    bool freePiece = false;
    auto add = [&](Move m) {
        if (freePiece)
            appendMove(list, m);
        else
            addIfLegal(list, m);
    };
    // A capture of a cheaper piece is kept only if the square is attacked more often than defended.
    auto addScreened = [&](int r, int c, int tr, int tc, int p, int victim) {
        if (!isLesserValue(p, victim) || ownAttacks[tr][tc] > enemyAttacks[tr][tc])
            add(makeMoveCode(r, c, tr, tc, p, victim));
    };
    // A piece can only capture an enemy piece that its side attacks: pieces that reach none of those, and
    // rays that hold none, are not looked at. Promotions without a capture are the exception.
    const uint64_t targets = occupancyHistory[ply][opposite(own)] & attackedSquares(own);
    const uint64_t occupied = occupancyHistory[ply][WHITE] | occupancyHistory[ply][BLACK];
    // The pieces that may have something to add: pawns with a target on a forward diagonal or about to
    // promote, and pieces with a target within their reach on an empty board. Pawns go by whole-board shifts.
    constexpr uint64_t fileA = 0x0101010101010101ULL, fileH = fileA << 7;
    constexpr uint64_t promotionRows[2] = {0x00FF000000000000ULL, 0x000000000000FF00ULL};
    const uint64_t pawnReach = white ? ((targets & ~fileA) >> 9) | ((targets & ~fileH) >> 7)
                                     : ((targets & ~fileA) << 7) | ((targets & ~fileH) << 9);
    uint64_t candidates = typeHistory[ply][PAWN] & (pawnReach | promotionRows[own]);
    auto reaching = [&](PieceType type, const uint64_t* reach) {
        for (uint64_t m = typeHistory[ply][type] & occupancyHistory[ply][own]; m != 0; m &= m - 1)
            if ((reach[__builtin_ctzll(m)] & targets) != 0) candidates |= m & (0 - m);
    };
    reaching(KNIGHT, stepMasks.knight);
    reaching(BISHOP, stepMasks.diagonalLines);
    reaching(ROOK, stepMasks.straightLines);
    reaching(QUEEN, stepMasks.straightLines);
    reaching(QUEEN, stepMasks.diagonalLines);
    reaching(KING, stepMasks.king);
    // Step 3. Those pieces in the same square order.
    for (uint64_t pieces = candidates & occupancyHistory[ply][own]; pieces != 0; pieces &= pieces - 1) {
        const int index = __builtin_ctzll(pieces);
        const int r = (index >> 3) + ROW_1, c = (index & 7) + COL_A;
        const int p = squares[r][c];
        freePiece = movesFreely(kingAttacked, enemyAttacks[r][c], r, c, kr, kc);
        switch (typeOf(p)) {
            case PAWN: {
                const int nr = white ? r + 1 : r - 1;
                const bool promotes = white ? r == ROW_7 : r == ROW_2;
                const int queen = makePiece(own, QUEEN);
                if (promotes && squares[nr][c] == EMPTY) add(makeMoveCode(r, c, nr, c, p, 0, queen));
                for (int tc = c - 1; tc <= c + 1; tc += 2) {
                    const int victim = squares[nr][tc];
                    if (isEnemy(victim)) add(makeMoveCode(r, c, nr, tc, p, victim, promotes ? queen : 0));
                }
                break;
            }
            case KNIGHT:
                for (const auto& s : knightSteps) {
                    const int x = squares[r + s[0]][c + s[1]];
                    if (isEnemy(x)) addScreened(r, c, r + s[0], c + s[1], p, x);
                }
                break;
            case BISHOP:
            case ROOK:
            case QUEEN: {
                const int first = typeOf(p) == BISHOP ? 4 : 0;
                const int last = typeOf(p) == ROOK ? 4 : 8;
                for (int d = first; d < last; ++d) {
                    // A ray with a target has a first piece: a capture if it is the enemy's.
                    const uint64_t ray = stepMasks.ray[index][d];
                    if ((ray & targets) == 0) continue;
                    const int stop = nearestOnRay(d, ray & occupied);
                    const int rr = (stop >> 3) + ROW_1, cc = (stop & 7) + COL_A;
                    if (isEnemy(squares[rr][cc])) addScreened(r, c, rr, cc, p, squares[rr][cc]);
                }
                break;
            }
            case KING:
                for (const auto& s : kingSteps) {
                    const int rr = r + s[0], cc = c + s[1];
                    const int x = squares[rr][cc];
                    if (isEnemy(x) && enemyAttacks[rr][cc] == 0) add(makeMoveCode(r, c, rr, cc, p, x));
                }
                break;
            default:
                break;
        }
    }
    // Step 4. End the list, so that a reader may also walk it to the terminator.
    list[moveCount] = NO_MOVE;
    return moveCount;
}

bool Board::isLesserValue(int capturer, int victim) const {
    const int victimType = typeOf(victim) & 7;
    switch (typeOf(capturer) & 7) {
        case PAWN:
            return false;
        case KNIGHT:
        case BISHOP:
            return victimType == PAWN;
        case ROOK:
            return victimType != ROOK && victimType != QUEEN;
        case QUEEN:
            return victimType != QUEEN;
        case KING:
            return false;
        default: {
            const char letter = capturer >= 0 && capturer < 14 ? pieceLetters[capturer] : '?';
            std::printf("ERROR: lesserValue out of switch! %c\n", letter);
            std::fflush(stdout);
            return true;
        }
    }
}
