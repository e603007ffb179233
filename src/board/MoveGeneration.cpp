#include <cstdio>
#include <stdexcept>

#include "board/AttackTables.h"
#include "board/Board.h"

namespace {
// Generation order of the four promotion pieces, as White codes (Black adds 1).
constexpr int promotionOrder[4] = {WHITE_QUEEN, WHITE_ROOK, WHITE_KNIGHT, WHITE_BISHOP};

// canMoveTo by the mover's colour bit, indexed by square content + 1 (-1 border .. 13): true for an
// empty square or an enemy piece.
constexpr bool openTarget[2][15] = {
    {false, true, false, false, true, false, true, false, true, false, true, false, true, false, true},
    {false, true, false, true, false, true, false, true, false, true, false, true, false, true, false},
};
}  // namespace

inline void Board::appendMove(int* list, Move move) {
    // One slot must stay free for the terminating -1.
    if (moveCount >= listCapacity - 1) throw std::length_error("move list too short for the moves of this position");
    list[moveCount++] = move;
}

bool Board::lineAttacked(int kingRow, int kingCol, bool byWhite) const {
    const int bishop = byWhite ? WHITE_BISHOP : BLACK_BISHOP;
    const int rook = byWhite ? WHITE_ROOK : BLACK_ROOK;
    const int queen = byWhite ? WHITE_QUEEN : BLACK_QUEEN;
    for (int d = 0; d < 8; ++d) {
        const int dr = queenRays[d][0], dc = queenRays[d][1];
        int r = kingRow + dr, c = kingCol + dc;
        while (squares[r][c] == EMPTY) {
            r += dr;
            c += dc;
        }
        const int p = squares[r][c];
        if (p == queen || p == (d < 4 ? rook : bishop)) return true;
    }
    return false;
}

bool Board::squareAttacked(int row, int col, bool byWhite) const {
    if (lineAttacked(row, col, byWhite)) return true;
    const int colour = byWhite ? 0 : 1;
    const int pawnRow = byWhite ? row - 1 : row + 1;  // where an attacking pawn stands
    if (squares[pawnRow][col - 1] == WHITE_PAWN + colour || squares[pawnRow][col + 1] == WHITE_PAWN + colour)
        return true;
    for (const auto& s : knightSteps)
        if (squares[row + s[0]][col + s[1]] == WHITE_KNIGHT + colour) return true;
    for (const auto& s : kingSteps)
        if (squares[row + s[0]][col + s[1]] == WHITE_KING + colour) return true;
    return false;
}

void Board::addIfLegal(int* list, Move move) {
    const int fr = moveFromRow(move), fc = moveFromCol(move), tr = moveToRow(move), tc = moveToCol(move);
    int kr = whiteToMove ? whiteKingRow : blackKingRow;
    int kc = whiteToMove ? whiteKingCol : blackKingCol;
    const int(*enemy)[12] = whiteToMove ? blackAttacks : whiteAttacks;
    const bool kingAttacked =
        whiteAttacks[blackKingRow][blackKingCol] > 0 || blackAttacks[whiteKingRow][whiteKingCol] > 0;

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
    if ((movePiece(move) >> 1) == 6) {
        // Step 2. A king may not step onto an attacked square; lines through its old square are
        // checked below with the king moved.
        if (enemy[tr][tc] > 0) return;
        kr = tr;
        kc = tc;
    } else if (kingAttacked) {
        // Step 3. In check: play the move on trial (keys are not written) and look at both kings.
        if (ply + 1 >= MAX_PLY) {
            // The histories have no entry left for a trial move: judge the same two attacks on the
            // squares alone, so that a game this long still gets its legal moves.
            applyToSquares(move, whiteToMove);
            const bool illegal = squareAttacked(kr, kc, !whiteToMove);
            const bool givesCheck = whiteToMove ? squareAttacked(blackKingRow, blackKingCol, true)
                                                : squareAttacked(whiteKingRow, whiteKingCol, false);
            restoreSquares(move, whiteToMove);
            if (!illegal) appendMove(list, givesCheck ? withCheckFlag(move) : move);
            return;
        }
        const bool keysWereEnabled = keysEnabled;
        keysEnabled = false;
        makeMove(move);
        const bool moverWasWhite = !whiteToMove;
        const bool illegal =
            moverWasWhite ? blackAttacks[whiteKingRow][whiteKingCol] > 0 : whiteAttacks[blackKingRow][blackKingCol] > 0;
        const bool givesCheck =
            moverWasWhite ? whiteAttacks[blackKingRow][blackKingCol] > 0 : blackAttacks[whiteKingRow][whiteKingCol] > 0;
        unmakeMove();
        keysEnabled = keysWereEnabled;
        if (!illegal) appendMove(list, givesCheck ? withCheckFlag(move) : move);
        return;
    }
    // Step 4. Line test on the squares alone: does an enemy slider now see the king?
    applyToSquares(move, whiteToMove);
    const bool attacked = lineAttacked(kr, kc, !whiteToMove);
    restoreSquares(move, whiteToMove);
    if (!attacked) appendMove(list, move);
}

void Board::addEnPassantCaptures(int* list) {
    if (ply <= 2) return;
    const Move last = moveHistory[ply - 1];
    const int c = moveToCol(last);
    if (whiteToMove && moveToRow(last) == 6 && moveFromRow(last) == 8 && movePiece(last) == BLACK_PAWN) {
        if (squares[6][c - 1] == WHITE_PAWN) addIfLegal(list, enPassantMove(true, c - 1, c));
        if (squares[6][c + 1] == WHITE_PAWN) addIfLegal(list, enPassantMove(true, c + 1, c));
    } else if (!whiteToMove && moveToRow(last) == 5 && moveFromRow(last) == 3 && movePiece(last) == WHITE_PAWN) {
        if (squares[5][c - 1] == BLACK_PAWN) addIfLegal(list, enPassantMove(false, c - 1, c));
        if (squares[5][c + 1] == BLACK_PAWN) addIfLegal(list, enPassantMove(false, c + 1, c));
    }
}

int Board::generateMoves(int* list, int capacity) {
    if (capacity < 1) throw std::length_error("move list has no room");
    listCapacity = capacity;
    // Step 1.
    moveCount = 0;
    const bool white = whiteToMove;
    const int own = white ? 0 : 1;  // colour bit of the side to move
    const int(*enemyAttacks)[12] = white ? blackAttacks : whiteAttacks;
    // Step 2. En passant, derived from the move that led here.
    addEnPassantCaptures(list);
    // Step 3. Castling; the flags guarantee the rooks.
    if (white) {
        if (castleWhiteShort && squares[2][7] == EMPTY && squares[2][8] == EMPTY && blackAttacks[2][6] == 0 &&
            blackAttacks[2][7] == 0 && blackAttacks[2][8] == 0 && squares[2][6] == WHITE_KING)
            addIfLegal(list, makeMoveCode(2, 6, 2, 8, WHITE_KING, 0));
        if (castleWhiteLong && squares[2][3] == EMPTY && squares[2][4] == EMPTY && squares[2][5] == EMPTY &&
            blackAttacks[2][6] == 0 && blackAttacks[2][5] == 0 && blackAttacks[2][4] == 0 &&
            squares[2][6] == WHITE_KING)
            addIfLegal(list, makeMoveCode(2, 6, 2, 4, WHITE_KING, 0));
    } else {
        if (castleBlackShort && squares[9][7] == EMPTY && squares[9][8] == EMPTY && whiteAttacks[9][6] == 0 &&
            whiteAttacks[9][7] == 0 && whiteAttacks[9][8] == 0 && squares[9][6] == BLACK_KING)
            addIfLegal(list, makeMoveCode(9, 6, 9, 8, BLACK_KING, 0));
        if (castleBlackLong && squares[9][3] == EMPTY && squares[9][4] == EMPTY && squares[9][5] == EMPTY &&
            whiteAttacks[9][6] == 0 && whiteAttacks[9][5] == 0 && whiteAttacks[9][4] == 0 &&
            squares[9][6] == BLACK_KING)
            addIfLegal(list, makeMoveCode(9, 6, 9, 4, BLACK_KING, 0));
    }
    // Step 4. Pieces in square order (rows 2..9, cols 2..9), visited through the occupancy bits.
    // The first test of addIfLegal depends only on the from square: when no king is attacked and no
    // enemy attacks the piece, or it stands on no line through its king, every move of it is legal
    // and is appended here without further tests.
    // The count is kept in a local (list writes could alias the member) and handed over around
    // every call of addIfLegal.
    const bool kingAttacked =
        whiteAttacks[blackKingRow][blackKingCol] > 0 || blackAttacks[whiteKingRow][whiteKingCol] > 0;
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
        const int r = (index >> 3) + 2, c = (index & 7) + 2;
        const int p = squares[r][c];
        // A piece on no line through its king cannot leave one either (addIfLegal's step 1b).
        freePiece =
            !kingAttacked && (enemyAttacks[r][c] == 0 || (r != kr && c != kc && r - c != kr - kc && r + c != kr + kc));
        switch (p >> 1) {
            case 1: {
                const int dr = white ? 1 : -1;
                const int nr = r + dr;
                if (r != (white ? 8 : 3)) {
                    if (squares[nr][c] == EMPTY) {
                        add(makeMoveCode(r, c, nr, c, p, 0));
                        if (r == (white ? 3 : 8) && squares[nr + dr][c] == EMPTY)
                            add(makeMoveCode(r, c, nr + dr, c, p, 0));
                    }
                    const int left = squares[nr][c - 1], right = squares[nr][c + 1];
                    if (left > 0 && open[left + 1]) add(makeMoveCode(r, c, nr, c - 1, p, left));
                    if (right > 0 && open[right + 1]) add(makeMoveCode(r, c, nr, c + 1, p, right));
                } else {
                    if (squares[nr][c] == EMPTY)
                        for (int promo : promotionOrder) add(makeMoveCode(r, c, nr, c, p, 0, promo + own));
                    for (int tc = c - 1; tc <= c + 1; tc += 2) {
                        const int victim = squares[nr][tc];
                        if (victim > 0 && open[victim + 1])
                            for (int promo : promotionOrder) add(makeMoveCode(r, c, nr, tc, p, victim, promo + own));
                    }
                }
                break;
            }
            case 2:
                for (const auto& s : knightSteps) {
                    const int x = squares[r + s[0]][c + s[1]];
                    if (open[x + 1]) add(makeMoveCode(r, c, r + s[0], c + s[1], p, x));
                }
                break;
            case 3:
            case 4:
            case 5: {
                const int first = (p >> 1) == 3 ? 4 : 0;
                const int last = (p >> 1) == 4 ? 4 : 8;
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
            case 6:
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
    const bool white = whiteToMove;
    const int own = white ? 0 : 1;
    addEnPassantCaptures(list);
    // Step 2.
    const int(*ownAttacks)[12] = white ? whiteAttacks : blackAttacks;
    const int(*enemyAttacks)[12] = white ? blackAttacks : whiteAttacks;
    auto isEnemy = [&](int x) { return x > 0 && (x & 1) != own; };
    // A capture of a cheaper piece is kept only if the square is attacked more often than defended.
    auto addScreened = [&](int r, int c, int tr, int tc, int p, int victim) {
        if (!isLesserValue(p, victim) || ownAttacks[tr][tc] > enemyAttacks[tr][tc])
            addIfLegal(list, makeMoveCode(r, c, tr, tc, p, victim));
    };
    // Step 3. Pieces in the same square order.
    for (uint64_t pieces = occupancyHistory[ply][own]; pieces != 0; pieces &= pieces - 1) {
        const int index = __builtin_ctzll(pieces);
        const int r = (index >> 3) + 2, c = (index & 7) + 2;
        const int p = squares[r][c];
        switch (p >> 1) {
            case 1: {
                const int nr = white ? r + 1 : r - 1;
                const bool promotes = white ? r == 8 : r == 3;
                const int queen = WHITE_QUEEN + own;
                if (promotes && squares[nr][c] == EMPTY) addIfLegal(list, makeMoveCode(r, c, nr, c, p, 0, queen));
                for (int tc = c - 1; tc <= c + 1; tc += 2) {
                    const int victim = squares[nr][tc];
                    if (isEnemy(victim)) addIfLegal(list, makeMoveCode(r, c, nr, tc, p, victim, promotes ? queen : 0));
                }
                break;
            }
            case 2:
                for (const auto& s : knightSteps) {
                    const int x = squares[r + s[0]][c + s[1]];
                    if (isEnemy(x)) addScreened(r, c, r + s[0], c + s[1], p, x);
                }
                break;
            case 3:
            case 4:
            case 5: {
                const int first = (p >> 1) == 3 ? 4 : 0;
                const int last = (p >> 1) == 4 ? 4 : 8;
                for (int d = first; d < last; ++d) {
                    const int dr = queenRays[d][0], dc = queenRays[d][1];
                    int rr = r + dr, cc = c + dc;
                    while (squares[rr][cc] == EMPTY) {
                        rr += dr;
                        cc += dc;
                    }
                    if (isEnemy(squares[rr][cc])) addScreened(r, c, rr, cc, p, squares[rr][cc]);
                }
                break;
            }
            case 6:
                for (const auto& s : kingSteps) {
                    const int rr = r + s[0], cc = c + s[1];
                    const int x = squares[rr][cc];
                    if (isEnemy(x) && enemyAttacks[rr][cc] == 0) addIfLegal(list, makeMoveCode(r, c, rr, cc, p, x));
                }
                break;
            default:
                break;
        }
    }
    // Step 4.
    list[moveCount] = NO_MOVE;
    return moveCount;
}

bool Board::isLesserValue(int capturer, int victim) const {
    const int victimType = (victim >> 1) & 7;
    switch ((capturer >> 1) & 7) {
        case 1:
            return false;
        case 2:
        case 3:
            return victimType == 1;
        case 4:
            return victimType != 4 && victimType != 5;
        case 5:
            return victimType != 5;
        case 6:
            return false;
        default: {
            const char letter = capturer >= 0 && capturer < 14 ? pieceLetters[capturer] : '?';
            std::printf("ERROR: lesserValue out of switch! %c\n", letter);
            std::fflush(stdout);
            return true;
        }
    }
}
