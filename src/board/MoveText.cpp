#include "board/MoveText.h"

#include <cctype>

#include "board/Board.h"
#include "board/ReplayBoard.h"

namespace {

std::string squareText(int row, int col) {
    std::string s;
    s += static_cast<char>('a' + col - COL_A);
    s += std::to_string(row - 1);
    return s;
}

// SAN letters by piece type.
constexpr char sanLetters[] = " PNBRQK";

int fileCol(char c) { return c >= 'a' && c <= 'h' ? c - 'a' + COL_A : 0; }
int rankRow(char c) { return c >= '1' && c <= '8' ? c - '1' + ROW_1 : 0; }
char upperCase(char c) { return static_cast<char>(c & ~0x20); }
PieceType sanPieceType(char c) {
    switch (c) {
        case 'P':
            return PAWN;
        case 'N':
            return KNIGHT;
        case 'B':
            return BISHOP;
        case 'R':
            return ROOK;
        case 'Q':
            return QUEEN;
        case 'K':
            return KING;
        default:
            return NO_PIECE_TYPE;
    }
}

// Once the capture marks are gone no token longer than this names a move: piece letter, two hints,
// square, "=Q".
constexpr size_t MAX_SAN_LENGTH = 7;

}  // namespace

bool readSanFields(std::string_view token, Colour mover, SanFields& f) {
    // Step 1. Check and mate marks.
    while (!token.empty() && (token.back() == '+' || token.back() == '#')) token.remove_suffix(1);

    // Step 2. Castling.
    if (token == "O-O" || token == "O-O-O") {
        f.castle = true;
        f.piece = makePiece(mover, KING);
        f.toCol = token.size() > 3 ? LONG_CASTLE_KING_COL : SHORT_CASTLE_KING_COL;
        return true;
    }

    // Step 3. Every capture mark goes, wherever it stands.
    char kept[MAX_SAN_LENGTH];
    size_t length = 0;
    for (char c : token) {
        if (c == 'x') continue;
        if (length == MAX_SAN_LENGTH) return false;
        kept[length++] = c;
    }
    std::string_view t(kept, length);

    // Step 4. Promotion: "e8=Q", or "e8Q" / "e8q" as some files write it.
    char promotionLetter = 0;
    const size_t equals = t.find('=');
    if (equals != std::string_view::npos) {
        if (equals + 2 != t.size()) return false;
        promotionLetter = t[equals + 1];
        t = t.substr(0, equals);
    } else if (t.size() >= 3 && fileCol(t[0]) && rankRow(t[t.size() - 2]) && sanPieceType(upperCase(t.back())) > PAWN) {
        promotionLetter = t.back();
        t.remove_suffix(1);
    }
    if (promotionLetter != 0) {
        const PieceType type = sanPieceType(upperCase(promotionLetter));
        if (type < KNIGHT || type > QUEEN) return false;
        f.promotion = makePiece(mover, type);
    }

    // Step 5. Piece letter; none for a pawn.
    PieceType type = PAWN;
    if (!t.empty() && sanPieceType(t[0]) != NO_PIECE_TYPE) {
        type = sanPieceType(t[0]);
        t.remove_prefix(1);
    }
    f.piece = makePiece(mover, type);

    // Step 6. Target square, or the two files of a pawn capture ("ed": any rank).
    std::string_view hints;
    if (t.size() >= 2 && fileCol(t[t.size() - 2]) && rankRow(t.back())) {
        f.toCol = fileCol(t[t.size() - 2]);
        f.toRow = rankRow(t.back());
        hints = t.substr(0, t.size() - 2);
    } else if (type == PAWN && t.size() == 2 && fileCol(t[0]) && fileCol(t[1])) {
        f.toCol = fileCol(t[1]);
        hints = t.substr(0, 1);
    } else {
        return false;
    }

    // Step 7. Disambiguation: a file, a rank, or file then rank.
    if (hints.size() > 2) return false;
    for (char c : hints) {
        if (fileCol(c) && !f.fromCol && !f.fromRow)
            f.fromCol = fileCol(c);
        else if (rankRow(c) && !f.fromRow)
            f.fromRow = rankRow(c);
        else
            return false;
    }
    return !(f.promotion && type != PAWN);
}

namespace {

// The first legal move between two squares. `promotionLetter` is an upper-case letter code of
// pieceFromLetter: a promotion matches when its type is the letter's; 0 means no letter, which matches
// every move, or only moves that do not promote when `letterRequired`.
Move firstMoveBetween(Board& board, int fromRow, int fromCol, int toRow, int toCol, int promotionLetter,
                      bool letterRequired) {
    int list[MAX_MOVES];
    const int count = board.generateMoves(list, MAX_MOVES);
    for (int i = 0; i < count; ++i) {
        const Move m = list[i];
        if (moveFromRow(m) != fromRow || moveFromCol(m) != fromCol || moveToRow(m) != toRow || moveToCol(m) != toCol)
            continue;
        // Upper-case letters are Black codes: comparing with the colour bit set names the type alone.
        if (promotionLetter != 0 ? (movePromotion(m) | 1) == promotionLetter : !(letterRequired && isPromotion(m)))
            return m;
    }
    return NO_MOVE;
}

int upperCaseLetterCode(char c) {
    return pieceFromLetter(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
}

}  // namespace

std::string moveToText(Move move) {
    if (isCastle(move)) return moveToCol(move) == SHORT_CASTLE_KING_COL ? "0-0" : "0-0-0";
    std::string s;
    const int piece = movePiece(move);
    if (typeOf(piece) != PAWN) s += pieceLetters[piece | 1];
    s += squareText(moveFromRow(move), moveFromCol(move));
    s += isCapture(move) ? "x" : "-";
    s += squareText(moveToRow(move), moveToCol(move));
    return s;
}

std::string moveToCoordinates(Move move) {
    if (isCastle(move)) return moveToCol(move) == SHORT_CASTLE_KING_COL ? "O-O" : "O-O-O";
    std::string s = squareText(moveFromRow(move), moveFromCol(move)) + squareText(moveToRow(move), moveToCol(move));
    if (isPromotion(move)) s += pieceLetters[movePromotion(move)];
    return s;
}

std::string moveToSan(Move move, const int* legalMoves, int count) {
    if (isCastle(move)) return moveToCol(move) == SHORT_CASTLE_KING_COL ? "O-O" : "O-O-O";
    const PieceType type = typeOf(movePiece(move));
    const std::string to = squareText(moveToRow(move), moveToCol(move));
    std::string san;
    if (type == PAWN) {
        if (isCapture(move)) san = std::string(1, static_cast<char>('a' + moveFromCol(move) - COL_A)) + "x";
        san += to;
        if (isPromotion(move)) san += std::string("=") + sanLetters[typeOf(movePromotion(move))];
        return san;
    }
    san = sanLetters[type];
    // Step 1. Other pieces of the same kind that reach the same square.
    bool rival = false, sameFile = false, sameRank = false;
    for (int i = 0; i < count; ++i) {
        const Move o = legalMoves[i];
        if (o == move || movePiece(o) != movePiece(move) || moveToRow(o) != moveToRow(move) ||
            moveToCol(o) != moveToCol(move))
            continue;
        if (moveFromRow(o) == moveFromRow(move) && moveFromCol(o) == moveFromCol(move)) continue;
        rival = true;
        sameFile = sameFile || moveFromCol(o) == moveFromCol(move);
        sameRank = sameRank || moveFromRow(o) == moveFromRow(move);
    }
    // Step 2. The file if it tells them apart, else the rank, else both.
    if (rival) {
        const std::string from = squareText(moveFromRow(move), moveFromCol(move));
        if (!sameFile)
            san += from[0];
        else if (!sameRank)
            san += from[1];
        else
            san += from;
    }
    if (isCapture(move)) san += "x";
    return san + to;
}

std::string moveToSanWithMark(Board& board, Move move) {
    int list[MAX_MOVES];
    const int count = board.generateMoves(list, MAX_MOVES);
    std::string san = moveToSan(move, list, count);
    if (board.ply + 1 >= MAX_PLY) return san;
    board.makeMove(move);
    if (board.isInCheck()) san += board.generateMoves(list, MAX_MOVES) == 0 ? "#" : "+";
    board.unmakeMove();
    return san;
}

Move parseSan(Board& board, std::string_view token) {
    SanFields fields;
    if (!readSanFields(token, board.sideToMove, fields)) return NO_MOVE;
    ReplayBoard position(board);
    return position.findSanMove(fields);
}

Move findMove(Board& board, int piece, int fromRowHint, int fromColHint, int toRow, int toCol, bool isCastle_,
              std::string_view token) {
    int list[MAX_MOVES];
    const int count = board.generateMoves(list, MAX_MOVES);
    for (int i = 0; i < count; ++i) {
        const Move m = list[i];
        bool match;
        if (isCastle_) {
            // "O-O-O" (longer than 3 characters) is the long castle.
            match = isCastle(m) && moveToCol(m) == (token.size() > 3 ? LONG_CASTLE_KING_COL : SHORT_CASTLE_KING_COL);
        } else if (typeOf(piece) == PAWN) {
            // Pawn: a capture given by two files only, or a target square.
            if (toRow == 0)
                match = movePiece(m) == piece && moveToCol(m) == toCol && moveFromCol(m) == fromColHint;
            else
                match = movePiece(m) == piece && moveToRow(m) == toRow && moveToCol(m) == toCol;
        } else {
            // Piece: target square plus the disambiguating hint, a from row taking precedence.
            match = movePiece(m) == piece && moveToRow(m) == toRow && moveToCol(m) == toCol;
            if (fromRowHint != 0)
                match = match && moveFromRow(m) == fromRowHint;
            else if (fromColHint != 0)
                match = match && moveFromCol(m) == fromColHint;
        }
        if (match) return m;
    }
    return NO_MOVE;
}

Move parseCoordinates(Board& board, std::string_view text) {
    if (text.size() != 4 && text.size() != 5) return NO_MOVE;
    const int fc = fileCol(text[0]), fr = rankRow(text[1]), tc = fileCol(text[2]), tr = rankRow(text[3]);
    if (!fc || !fr || !tc || !tr) return NO_MOVE;
    int promotionLetter = 0;
    if (text.size() == 5) {
        promotionLetter = upperCaseLetterCode(text[4]);
        if (promotionLetter < BLACK_KNIGHT || promotionLetter > BLACK_QUEEN) return NO_MOVE;
    }
    return firstMoveBetween(board, fr, fc, tr, tc, promotionLetter, true);
}

CoordinateError readCoordinateFields(std::string_view line, CoordinateFields& fields) {
    if (line.size() < 4) return CoordinateError::TOO_SHORT;
    auto digit = [](char ch) { return ch >= '0' && ch <= '9' ? ch - '0' : -1; };
    // Step 1. In reading order, so a bad file in third place shows only after the first two.
    if (!fileCol(line[0])) return CoordinateError::BAD_FILE;
    fields.fromCol = fileCol(line[0]);
    if (digit(line[1]) < 0) return CoordinateError::BAD_RANK;
    fields.fromRow = digit(line[1]) + 1;
    if (!fileCol(line[2])) return CoordinateError::BAD_FILE;
    fields.toCol = fileCol(line[2]);
    if (digit(line[3]) < 0) return CoordinateError::BAD_RANK;
    fields.toRow = digit(line[3]) + 1;
    // Step 2. A promotion letter only on a line of exactly five characters.
    fields.promotionLetter = line.size() == 5 ? upperCaseLetterCode(line[4]) : 0;
    return CoordinateError::NONE;
}

Move findCoordinateMove(Board& board, const CoordinateFields& fields) {
    return firstMoveBetween(board, fields.fromRow, fields.fromCol, fields.toRow, fields.toCol, fields.promotionLetter,
                            false);
}

Move findCoordinateMove(const int* list, int count, const CoordinateFields& fields) {
    for (int i = 0; i < count; ++i) {
        const Move m = list[i];
        if (moveFromRow(m) != fields.fromRow || moveFromCol(m) != fields.fromCol || moveToRow(m) != fields.toRow ||
            moveToCol(m) != fields.toCol)
            continue;
        if (fields.promotionLetter == 0 || (movePromotion(m) | 1) == fields.promotionLetter) return m;
    }
    return NO_MOVE;
}
