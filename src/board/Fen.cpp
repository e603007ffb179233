#include <cstring>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "board/AttackTables.h"
#include "board/Board.h"

namespace {
// The highest ply a set-up may start at: a game from a late move number keeps room for the search.
constexpr int MAX_SETUP_PLY = MAX_PLY / 2;

// FEN letters are the usual ones (White upper case), the opposite of the board's letter table.
int pieceFromFenLetter(char c) {
    switch (c) {
        case 'P':
            return WHITE_PAWN;
        case 'N':
            return WHITE_KNIGHT;
        case 'B':
            return WHITE_BISHOP;
        case 'R':
            return WHITE_ROOK;
        case 'Q':
            return WHITE_QUEEN;
        case 'K':
            return WHITE_KING;
        case 'p':
            return BLACK_PAWN;
        case 'n':
            return BLACK_KNIGHT;
        case 'b':
            return BLACK_BISHOP;
        case 'r':
            return BLACK_ROOK;
        case 'q':
            return BLACK_QUEEN;
        case 'k':
            return BLACK_KING;
        default:
            return -1;
    }
}

char fenLetter(int piece) {
    static const char letters[] = "..PpNnBbRrQqKk";
    return letters[piece];
}

[[noreturn]] void fail(const std::string& fen, const std::string& why) {
    throw std::invalid_argument("bad FEN \"" + fen + "\": " + why);
}

int parseCount(const std::string& fen, const std::string& field, const char* name) {
    if (field.empty() || field.size() > 6) fail(fen, std::string(name) + " must be a number");
    for (char ch : field)
        if (ch < '0' || ch > '9') fail(fen, std::string(name) + " must be a number");
    return std::stoi(field);
}
}  // namespace

void Board::setFromFen(const std::string& fen) {
    // Step 1. Fields: placement, side, castling, en passant, and optionally the two clocks.
    std::istringstream in(fen);
    std::vector<std::string> fields;
    for (std::string f; in >> f;) fields.push_back(f);
    if (fields.size() != 4 && fields.size() != 6) fail(fen, "expected 6 fields (or 4 without the clocks)");

    // Step 2. Placement into a local grid; the board is touched only once everything is checked.
    int grid[12][12];
    for (auto& row : grid)
        for (int& sq : row) sq = BORDER;
    int whiteKings = 0, blackKings = 0, wkr = 0, wkc = 0, bkr = 0, bkc = 0;
    {
        const std::string& placement = fields[0];
        int row = ROW_8, col = COL_A;
        for (size_t i = 0; i <= placement.size(); ++i) {
            const char ch = i < placement.size() ? placement[i] : '/';
            if (ch == '/') {
                if (col != COL_H + 1) fail(fen, "rank " + std::to_string(row - 1) + " does not have 8 squares");
                --row;
                col = COL_A;
                if (row < ROW_1 && i < placement.size()) fail(fen, "more than 8 ranks");
                continue;
            }
            if (row < ROW_1) fail(fen, "more than 8 ranks");
            if (ch >= '1' && ch <= '8') {
                for (int n = ch - '0'; n > 0; --n) {
                    if (col > COL_H) fail(fen, "rank " + std::to_string(row - 1) + " has more than 8 squares");
                    grid[row][col++] = EMPTY;
                }
                continue;
            }
            const int piece = pieceFromFenLetter(ch);
            if (piece < 0) fail(fen, std::string("bad piece letter '") + ch + "'");
            if (col > COL_H) fail(fen, "rank " + std::to_string(row - 1) + " has more than 8 squares");
            if (typeOf(piece) == PAWN && (row == ROW_1 || row == ROW_8)) fail(fen, "a pawn on the first or last rank");
            if (piece == WHITE_KING) {
                ++whiteKings;
                wkr = row;
                wkc = col;
            }
            if (piece == BLACK_KING) {
                ++blackKings;
                bkr = row;
                bkc = col;
            }
            grid[row][col++] = piece;
        }
        if (row != ROW_1 - 1) fail(fen, "expected 8 ranks");
    }
    if (whiteKings != 1 || blackKings != 1) fail(fen, "each side needs exactly one king");

    // Step 3. Side to move.
    if (fields[1] != "w" && fields[1] != "b") fail(fen, "side to move must be w or b");
    const Colour toMove = fields[1] == "w" ? WHITE : BLACK;
    const bool white = toMove == WHITE;

    // Step 4. Castling rights; each needs its king and rook at home (generation relies on that).
    bool ws = false, wl = false, bs = false, bl = false;
    if (fields[2] != "-") {
        for (char ch : fields[2]) {
            bool* flag = ch == 'K' ? &ws : ch == 'Q' ? &wl : ch == 'k' ? &bs : ch == 'q' ? &bl : nullptr;
            if (flag == nullptr || *flag) fail(fen, "bad castling field");
            *flag = true;
        }
    }
    if (!castlingPiecesInPlace(grid, ws, wl, bs, bl)) fail(fen, "a castling right without its king and rook in place");

    // Step 5. En passant: the square behind a pawn of the side not to move that has just advanced two.
    int epCol = 0;
    if (fields[3] != "-") {
        const std::string& ep = fields[3];
        const int epRank = white ? 6 : 3;
        if (ep.size() != 2 || ep[0] < 'a' || ep[0] > 'h' || ep[1] - '0' != epRank)
            fail(fen, "bad en-passant square (must be on rank " + std::to_string(epRank) + " or -)");
        epCol = ep[0] - 'a' + COL_A;
        // Grid rows of the pawn that advanced, the square it passed and the square it came from.
        const int pawnRow = white ? ROW_5 : ROW_4, passedRow = white ? ROW_6 : ROW_3, startRow = white ? ROW_7 : ROW_2;
        if (grid[pawnRow][epCol] != (white ? BLACK_PAWN : WHITE_PAWN) || grid[passedRow][epCol] != EMPTY ||
            grid[startRow][epCol] != EMPTY)
            fail(fen, "en-passant square without a pawn that has just advanced two squares");
    }

    // Step 6. Clocks and the ply they imply: 2 (fullmove - 1) + 1, plus 1 for Black, and at least
    // 3 or 4 so that generation can look back one move for en passant.
    int halfmove = 0, fullmove = 1;
    if (fields.size() == 6) {
        halfmove = parseCount(fen, fields[4], "halfmove clock");
        fullmove = parseCount(fen, fields[5], "fullmove number");
        if (fullmove < 1) fail(fen, "fullmove number must be at least 1");
    }
    const int impliedPly = 2 * (fullmove - 1) + 1 + (white ? 0 : 1);
    int newPly = impliedPly < (white ? 3 : 4) ? (white ? 3 : 4) : impliedPly;
    if (newPly > MAX_SETUP_PLY) newPly = MAX_SETUP_PLY - ((MAX_SETUP_PLY - newPly) & 1);  // same parity

    // Step 7. The side to move must not be able to take the enemy king.
    AttackCount attacks[12][12] = {};
    for (int r = ROW_1; r <= ROW_8; ++r)
        for (int c = COL_A; c <= COL_H; ++c)
            if (grid[r][c] > 0 && colourOf(grid[r][c]) == toMove) addPieceAttacks(grid, attacks, r, c, grid[r][c]);
    if (white ? attacks[bkr][bkc] > 0 : attacks[wkr][wkc] > 0) fail(fen, "the side to move could capture the king");

    // Step 8. Everything checked: set the board.
    std::memcpy(squares, grid, sizeof squares);
    whiteKingRow = wkr;
    whiteKingCol = wkc;
    blackKingRow = bkr;
    blackKingCol = bkc;
    sideToMove = toMove;
    ply = newPly;
    setupPly = newPly;
    setupHalfmoveClock = halfmove;
    plyOffset = impliedPly - newPly;
    castleWhiteShort = ws;
    castleWhiteLong = wl;
    castleBlackShort = bs;
    castleBlackLong = bl;
    for (int p = 0; p < MAX_PLY; ++p) {
        moveHistory[p] = NO_MOVE;
        epFileHistory[p] = 0;
    }
    for (int p = 0; p <= ply; ++p) castlingHistory[p] = &CastlingRights::forFlags(ws, wl, bs, bl);
    // Generation finds en passant from the previous move: record it as that two-square push.
    if (epCol != 0) {
        moveHistory[ply - 1] = white ? makeMoveCode(ROW_7, epCol, ROW_5, epCol, BLACK_PAWN, 0)
                                     : makeMoveCode(ROW_2, epCol, ROW_4, epCol, WHITE_PAWN, 0);
        epFileHistory[ply] = epCol;
    }
    rebuildFromSquares();
    // Step 9. Keys. The entries before the set-up get values that differ from the current key, so
    // they cannot fake a repetition of it.
    const uint64_t key = computeKey(toMove);
    const uint64_t pawnKey = computePawnKey();
    for (int p = 0; p < ply - 1; ++p) {
        const uint64_t filler = 0x9E3779B97F4A7C15ULL * static_cast<uint64_t>(p + 1);
        keyHistory[p] = key ^ filler;
        pawnKeyHistory[p] = pawnKey ^ filler;
    }
    keyHistory[ply - 1] = key;
    pawnKeyHistory[ply - 1] = pawnKey;
}

std::string Board::toFen() const {
    std::string s;
    for (int r = ROW_8; r >= ROW_1; --r) {
        int empty = 0;
        for (int c = COL_A; c <= COL_H; ++c) {
            const int p = squares[r][c];
            if (p == EMPTY) {
                ++empty;
                continue;
            }
            if (empty > 0) s += static_cast<char>('0' + empty);
            empty = 0;
            s += fenLetter(p);
        }
        if (empty > 0) s += static_cast<char>('0' + empty);
        if (r > ROW_1) s += '/';
    }
    s += sideToMove == WHITE ? " w " : " b ";
    std::string rights;
    if (castleWhiteShort) rights += 'K';
    if (castleWhiteLong) rights += 'Q';
    if (castleBlackShort) rights += 'k';
    if (castleBlackLong) rights += 'q';
    s += rights.empty() ? "-" : rights;
    const int e = epFileHistory[ply];
    if (e > 0) {
        s += ' ';
        s += static_cast<char>('a' + e - COL_A);
        s += sideToMove == WHITE ? '6' : '3';
    } else {
        s += " -";
    }
    const int nominalPly = ply + plyOffset;
    s += " " + std::to_string(halfmoveClock()) + " " + std::to_string((nominalPly - 1) / 2 + 1);
    return s;
}
