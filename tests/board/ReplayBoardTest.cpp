#include <fstream>
#include <random>

#include "BoardTestSupport.h"
#include "board/ReplayBoard.h"

namespace {

// The rule SAN reading must keep: the first legal move in generation order that agrees with every
// field given (what parseSan did by generating every move).
Move firstMatch(const int* list, int count, const SanFields& f) {
    for (int i = 0; i < count; ++i) {
        const Move m = list[i];
        if (movePiece(m) != f.piece || moveToCol(m) != f.toCol || f.castle != isCastle(m)) continue;
        if ((f.toRow && moveToRow(m) != f.toRow) || (f.fromCol && moveFromCol(m) != f.fromCol) ||
            (f.fromRow && moveFromRow(m) != f.fromRow) || (f.promotion && movePromotion(m) != f.promotion))
            continue;
        return m;
    }
    return NO_MOVE;
}

void expectSamePosition(const ReplayBoard& a, const ReplayBoard& b, const std::string& where) {
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 12; ++c) ASSERT_EQ(a.squares[r][c], b.squares[r][c]) << where;
    ASSERT_EQ(a.sideToMove, b.sideToMove) << where;
    for (const Colour c : {WHITE, BLACK}) {
        ASSERT_EQ(a.kingRow[c], b.kingRow[c]) << where;
        ASSERT_EQ(a.kingCol[c], b.kingCol[c]) << where;
    }
    ASSERT_EQ(a.castling, b.castling) << where;
    ASSERT_EQ(a.epFile, b.epFile) << where;
    ASSERT_EQ(a.inCheck, b.inCheck) << where;
}

}  // namespace

// Every field combination a token can give (each piece, every target square and the pawn form
// without a row, hints and promotion pieces drawn at random, both castles) is matched in the perft
// positions and along random games, which are full of checks, pins and en-passant chances, and
// compared with the first fitting legal move, check bit included. The replay board made move by move
// stays the one copied from the Board, and every legal move written as SAN reads back as itself.
TEST(ReplayBoard, ReadsSanAsTheLegalMoveListAndFollowsTheBoard) {
    std::vector<std::unique_ptr<Board>> boards;
    std::ifstream in(std::string(TOLVAR_SOURCE_DIR) + "/tests/board/data/perft.epd");
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') boards.push_back(boardFromFen(line.substr(0, line.find(';'))));
    ASSERT_FALSE(boards.empty());
    std::mt19937 random(7);
    int list[MAX_MOVES];
    int checked = 0, found = 0;
    auto compare = [&](Board& b) {
        ReplayBoard position(b);
        const int count = b.generateMoves(list, MAX_MOVES);
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(position.readSan(moveToSan(list[i], list, count)), list[i]) << b.toFen();
        }
        std::vector<SanFields> all;
        for (const bool longCastle : {false, true}) {
            SanFields f;
            f.castle = true;
            f.piece = makePiece(b.sideToMove, KING);
            f.toCol = longCastle ? LONG_CASTLE_KING_COL : SHORT_CASTLE_KING_COL;
            all.push_back(f);
        }
        for (int type = PAWN; type <= KING; ++type) {
            for (int toRow = ROW_1 - 1; toRow <= ROW_8; ++toRow) {
                if (toRow < ROW_1 && type != PAWN) continue;  // only a pawn token may leave out the row
                for (int toCol = COL_A; toCol <= COL_H; ++toCol) {
                    SanFields f;
                    f.piece = makePiece(b.sideToMove, static_cast<PieceType>(type));
                    f.toRow = toRow < ROW_1 ? 0 : toRow;
                    f.toCol = toCol;
                    const unsigned hint = random() % 4;
                    // The pawn form without a row always names the file it comes from, mostly a neighbour.
                    if (hint & 1 || f.toRow == 0)
                        f.fromCol = f.toRow == 0 && random() % 4 != 0 ? toCol + (random() % 2 ? 1 : -1)
                                                                      : COL_A + static_cast<int>(random() % 8);
                    if (hint & 2 && f.toRow != 0) f.fromRow = ROW_1 + static_cast<int>(random() % 8);
                    if (type == PAWN && random() % 2)
                        f.promotion = makePiece(b.sideToMove, static_cast<PieceType>(KNIGHT + random() % 4));
                    all.push_back(f);
                }
            }
        }
        for (const SanFields& f : all) {
            const Move expected = firstMatch(list, count, f);
            ASSERT_EQ(position.findSanMove(f), expected)
                << b.toFen() << " piece " << f.piece << " to " << f.toRow << "," << f.toCol << " from " << f.fromRow
                << "," << f.fromCol << " promotion " << f.promotion << " castle " << f.castle;
            ++checked;
            if (expected != NO_MOVE) ++found;
        }
        expectSamePosition(position, ReplayBoard(b), "reading changed the position");
    };
    for (auto& b : boards) compare(*b);
    auto game = newBoard();
    for (int g = 0; g < 40; ++g) {
        game->resetToInitial();
        ReplayBoard followed;
        for (int ply = 0; ply < 200; ++ply) {
            compare(*game);
            if (HasFatalFailure()) return;
            const int count = game->generateMoves(list, MAX_MOVES);
            if (count == 0) break;
            const Move m = list[random() % static_cast<unsigned>(count)];
            game->makeMove(m);
            followed.makeMove(m);
            expectSamePosition(followed, ReplayBoard(*game), "after " + moveToText(m) + " in " + game->toFen());
            if (HasFatalFailure()) return;
        }
    }
    EXPECT_GT(checked, 1000000);
    EXPECT_GT(found, 10000);
}

// Positions where looking back from the target square is easy to get wrong.
TEST(ReplayBoard, TokensThatNeedTheWholeLegalityTest) {
    struct Case {
        const char* fen;
        const char* token;
        const char* expected;  // moveToText, "" for none
        bool checkBit;
    };
    const Case cases[] = {
        // en passant that would uncover the king along the rank; the plain push is still there
        {"8/8/8/KPp4r/8/8/8/4k3 w - c6 0 1", "bxc6", "", false},
        {"8/8/8/KPp4r/8/8/8/4k3 w - c6 0 1", "b6", "b5-b6", false},
        // en passant out of check, capturing the checking pawn, with the check bit on the enemy king
        {"8/8/8/2k5/3Pp3/8/8/3K4 b - d3 0 1", "exd3", "e4xd3", false},
        {"8/8/8/2k5/3Pp3/8/4K3/8 b - d3 0 1", "exd3", "e4xd3", true},
        // the first of two knights is pinned, so the token means the second
        {"4k3/8/8/1N6/4r3/8/4N3/4K3 w - - 0 1", "Nd4", "Nb5-d4", false},
        {"4k3/8/8/1N6/4r3/8/4N3/4K3 w - - 0 1", "Ned4", "", false},
        // a king may not step back along the line of the rook that checks it
        {"4k3/8/8/8/8/8/4K3/4r3 w - - 0 1", "Ke3", "", false},
        {"4k3/8/8/8/8/8/4K3/4r3 w - - 0 1", "Kd3", "Ke2-d3", false},
        // castling: through an attacked square, after the rook has gone, and the long side's b file
        {"4k3/8/8/8/8/8/5r2/4K2R w K - 0 1", "O-O", "", false},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O-O", "0-0-0", false},
        {"r3k2r/8/8/8/8/8/8/RN2K2R w Qkq - 0 1", "O-O-O", "", false},
        // promotion in check that gives check, and a promotion token without the piece takes the queen
        {"r3k3/1P6/8/8/8/8/8/4K2r w - - 0 1", "bxa8=N", "", false},
        {"4k3/1P6/8/8/8/8/8/r3K3 w - - 0 1", "b8=Q", "", false},
        {"1r2k3/P7/8/8/8/8/8/1K6 w - - 0 1", "axb8", "a7xb8", true},
        // a pawn named by its file alone moves forward: the first legal one in square order
        {"4k3/8/8/8/4P3/8/4P3/4K3 w - - 0 1", "ee", "e2-e3", false},
        {"4k3/8/8/8/4P1b1/8/4P3/3K4 w - - 0 1", "ee", "e4-e5", false},
    };
    for (const Case& c : cases) {
        auto b = boardFromFen(c.fen);
        ReplayBoard position(*b);
        const Move m = position.readSan(c.token);
        EXPECT_EQ(m == NO_MOVE ? std::string() : moveToText(m), c.expected) << c.fen << " " << c.token;
        if (m != NO_MOVE) {
            EXPECT_EQ(givesCheckFlag(m), c.checkBit) << c.fen << " " << c.token;
        }
        EXPECT_EQ(parseSan(*b, c.token), m) << c.fen << " " << c.token;
    }
}
