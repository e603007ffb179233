#include <fstream>
#include <random>

#include "BoardTestSupport.h"

TEST(MoveText, TextAndCoordinates) {
    struct Case {
        Move move;
        const char* text;
        const char* coordinates;
    };
    const Case cases[] = {
        {makeMoveCode(2, 6, 2, 8, WHITE_KING, 0), "0-0", "O-O"},
        {makeMoveCode(9, 6, 9, 4, BLACK_KING, 0), "0-0-0", "O-O-O"},
        {makeMoveCode(3, 6, 5, 6, WHITE_PAWN, 0), "e2-e4", "e2e4"},
        {makeMoveCode(2, 3, 4, 4, WHITE_KNIGHT, 0), "Nb1-c3", "b1c3"},
        {enPassantMove(WHITE, 5, 6), "d5xe6", "d5e6"},
        {makeMoveCode(9, 5, 2, 5, BLACK_QUEEN, WHITE_QUEEN), "Qd8xd1", "d8d1"},
        {makeMoveCode(8, 6, 9, 6, WHITE_PAWN, 0, WHITE_QUEEN), "e7-e8", "e7e8q"},
        {makeMoveCode(8, 5, 9, 6, WHITE_PAWN, BLACK_ROOK, WHITE_KNIGHT), "d7xe8", "d7e8n"},
        {makeMoveCode(3, 6, 2, 6, BLACK_PAWN, 0, BLACK_KNIGHT), "e2-e1", "e2e1N"},
        {withCheckFlag(makeMoveCode(2, 2, 9, 2, WHITE_ROOK, BLACK_KNIGHT)), "Ra1xa8", "a1a8"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(moveToText(c.move), c.text);
        EXPECT_EQ(moveToCoordinates(c.move), c.coordinates);
    }
}

TEST(MoveText, FindMove) {
    struct Case {
        const char* fen;
        int piece, fromRowHint, fromColHint, toRow, toCol;
        bool castle;
        const char* token;
        const char* expected;  // moveToText of the result, "" for -1
    };
    const Case cases[] = {
        // pawn capture given by files only, then by target square (first legal pawn move to d5)
        {"4k3/8/8/3n4/2P1P3/8/8/4K3 w - - 0 1", WHITE_PAWN, 0, 6, 0, 5, false, "exd5", "e4xd5"},
        {"4k3/8/8/3n4/2P1P3/8/8/4K3 w - - 0 1", WHITE_PAWN, 0, 6, 6, 5, false, "exd5", "c4xd5"},
        {"4k3/8/8/3n4/2P1P3/8/8/4K3 w - - 0 1", WHITE_PAWN, 0, 0, 5, 5, false, "d4", ""},
        // knights on b1 and f3 both reach d2
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", WHITE_KNIGHT, 0, 0, 3, 5, false, "Nd2", "Nb1-d2"},
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", WHITE_KNIGHT, 0, 3, 3, 5, false, "Nbd2", "Nb1-d2"},
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", WHITE_KNIGHT, 0, 7, 3, 5, false, "Nfd2", "Nf3-d2"},
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", WHITE_KNIGHT, 4, 3, 3, 5, false, "N3d2", "Nf3-d2"},  // row wins
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", BLACK_KNIGHT, 0, 0, 3, 5, false, "Nd2", ""},
        // castling by token length
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", 0, 0, 0, 0, 0, true, "O-O-O", "0-0-0"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", 0, 0, 0, 0, 0, true, "O-O", "0-0"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQk - 0 1", 0, 0, 0, 0, 0, true, "O-O-O", ""},
    };
    for (const Case& c : cases) {
        auto b = boardFromFen(c.fen);
        const Move m = findMove(*b, c.piece, c.fromRowHint, c.fromColHint, c.toRow, c.toCol, c.castle, c.token);
        EXPECT_EQ(m == NO_MOVE ? std::string() : moveToText(m), c.expected) << c.fen << " " << c.token;
    }
}

TEST(MoveText, FindCoordinateMove) {
    auto b = boardFromFen("r3k3/1P6/8/8/8/8/8/4K2R w K - 0 1");
    struct Case {
        const char* text;
        const char* expected;  // moveToCoordinates, "" for -1
    };
    const Case cases[] = {
        {"e1g1", "O-O"}, {"b7a8q", "b7a8q"}, {"b7b8N", "b7b8n"}, {"b7b8", ""},  {"b7b8k", ""},
        {"e1e3", ""},    {"h1h9", ""},       {"", ""},           {"e1f1x", ""},
    };
    for (const Case& c : cases) {
        const Move m = parseCoordinates(*b, c.text);
        EXPECT_EQ(m == NO_MOVE ? std::string() : moveToCoordinates(m), c.expected) << c.text;
    }
}

TEST(MoveText, ParseSan) {
    struct Case {
        const char* fen;
        const char* token;
        const char* expected;  // moveToText of the result, "" for NO_MOVE
    };
    const char* const knights = "4k3/8/8/8/8/5N2/8/1N2K2N w - - 0 1";
    const char* const promote = "1n2k3/P7/8/3pP3/8/8/8/R3K2R w KQ d6 0 1";
    const Case cases[] = {
        // three knights reach d2 or f2: no hint takes the first in generation order, a hint picks
        {knights, "Nd2", "Nb1-d2"},
        {knights, "Nfd2", "Nf3-d2"},
        {knights, "N3d2", "Nf3-d2"},
        {knights, "Nf3d2", "Nf3-d2"},
        {knights, "Nbd2+", "Nb1-d2"},
        {knights, "Nhf2", "Nh1-f2"},
        {knights, "N1f2", "Nh1-f2"},
        {knights, "Nb3d2", ""},  // both hints must match
        {knights, "N1bd2", ""},  // the rank before the file is no hint
        {knights, "Nd2=Q", ""},
        {knights, "Nxxxxxxd2", "Nb1-d2"},
        // pawns: target square, capture by files, en passant, promotion in its three spellings
        {promote, "exd6", "e5xd6"},
        {promote, "ed", "e5xd6"},
        {promote, "e6", "e5-e6"},
        {promote, "axb8=N", "a7xb8"},
        {promote, "a8=R#", "a7-a8"},
        {promote, "a8q", "a7-a8"},
        {promote, "a8=K", ""},
        {promote, "Pa8", "a7-a8"},
        // castling: letter O only, check marks ignored, a king step to g1 is no castle
        {promote, "O-O", "0-0"},
        {promote, "O-O-O+", "0-0-0"},
        {promote, "0-0", ""},
        {promote, "Kg1", ""},
        {promote, "", ""},
    };
    for (const Case& c : cases) {
        auto b = boardFromFen(c.fen);
        const Move m = parseSan(*b, c.token);
        EXPECT_EQ(m == NO_MOVE ? std::string() : moveToText(m), c.expected) << c.fen << " " << c.token;
        EXPECT_EQ(b->toFen(), c.fen) << "reading changed the board";
    }
    // The written piece decides a promotion; without one the first listed promotion is taken.
    auto b = boardFromFen(promote);
    EXPECT_EQ(movePromotion(parseSan(*b, "axb8=N")), WHITE_KNIGHT);
    EXPECT_EQ(movePromotion(parseSan(*b, "a8q")), WHITE_QUEEN);
    EXPECT_EQ(movePromotion(parseSan(*b, "a8")), WHITE_QUEEN);
}

// Every legal move of the perft positions, written as SAN and read back, is the same move: the
// writer disambiguates exactly as much as the reader needs.
TEST(MoveText, SanRoundTrip) {
    std::ifstream in(std::string(TOLVAR_SOURCE_DIR) + "/tests/board/data/perft.epd");
    ASSERT_TRUE(in.is_open());
    int positions = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        auto b = boardFromFen(line.substr(0, line.find(';')));
        ++positions;
        int list[MAX_MOVES];
        const int count = b->generateMoves(list, MAX_MOVES);
        for (int i = 0; i < count; ++i) {
            const std::string san = moveToSan(list[i], list, count);
            EXPECT_EQ(parseSan(*b, san), list[i]) << b->toFen() << " " << san;
        }
    }
    EXPECT_GT(positions, 0);
}

TEST(MoveText, CoordinateFieldsOfInterfaceLines) {
    struct Case {
        const char* line;
        CoordinateError error;
        int promotionLetter;
    };
    const Case cases[] = {
        {"e2e4", CoordinateError::NONE, 0},
        {"e7e8q", CoordinateError::NONE, BLACK_QUEEN},
        {"e7e8.", CoordinateError::NONE, 0},
        {"e7e8x", CoordinateError::NONE, -1},
        {"e7e8q!", CoordinateError::NONE, 0},  // only a line of five has a letter
        {"e9e0", CoordinateError::NONE, 0},    // any digit reads, and matches nothing later
        {"e2e", CoordinateError::TOO_SHORT, 0},
        {"E2e4", CoordinateError::BAD_FILE, 0},
        {"exe4", CoordinateError::BAD_RANK, 0},
        {"e2x4", CoordinateError::BAD_FILE, 0},
        {"e2ex", CoordinateError::BAD_RANK, 0},
        {"ex94", CoordinateError::BAD_RANK, 0},  // read in order: the rank fails before the second file
    };
    for (const Case& c : cases) {
        CoordinateFields fields;
        EXPECT_EQ(readCoordinateFields(c.line, fields), c.error) << c.line;
        if (c.error == CoordinateError::NONE) {
            EXPECT_EQ(fields.promotionLetter, c.promotionLetter) << c.line;
        }
    }
    auto b = boardFromFen("k7/4P3/8/8/8/8/8/4K3 w - - 0 1");
    CoordinateFields fields;
    ASSERT_EQ(readCoordinateFields("e7e8", fields), CoordinateError::NONE);
    EXPECT_EQ(movePromotion(findCoordinateMove(*b, fields)), WHITE_QUEEN);
    ASSERT_EQ(readCoordinateFields("e7e8n", fields), CoordinateError::NONE);
    EXPECT_EQ(movePromotion(findCoordinateMove(*b, fields)), WHITE_KNIGHT);
    EXPECT_EQ(parseCoordinates(*b, "e7e8"), NO_MOVE);  // the strict form wants the letter
}

// parseSan answers some tokens without the legal move list; it must give what the list gives. Every
// piece letter and target square, bare and with each hint, is read in the perft positions and along
// random games (checks, pins, en passant, promotions), and compared with the first legal move that
// agrees with every part the token gives.
TEST(MoveText, ParseSanAgreesWithTheLegalMoveList) {
    std::vector<std::unique_ptr<Board>> boards;
    std::ifstream in(std::string(TOLVAR_SOURCE_DIR) + "/tests/board/data/perft.epd");
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') boards.push_back(boardFromFen(line.substr(0, line.find(';'))));
    std::mt19937 random(1);
    auto game = std::make_unique<Board>();
    int list[MAX_MOVES];
    int checked = 0;
    auto compare = [&](Board& b) {
        const int count = b.generateMoves(list, MAX_MOVES);
        for (const char letter : std::string("PNBRQK")) {
            const int piece = makePiece(b.sideToMove, static_cast<PieceType>(typeOf(pieceFromLetter(letter))));
            for (int toRow = ROW_1; toRow <= ROW_8; ++toRow) {
                for (int toCol = COL_A; toCol <= COL_H; ++toCol) {
                    // No hint, a file, a rank, both.
                    for (int hint = 0; hint < 4; ++hint) {
                        const int fromCol = hint & 1 ? COL_A + static_cast<int>(random() % 8) : 0;
                        const int fromRow = hint & 2 ? ROW_1 + static_cast<int>(random() % 8) : 0;
                        std::string token = letter == 'P' ? "" : std::string(1, letter);
                        if (fromCol) token += static_cast<char>('a' + fromCol - COL_A);
                        if (fromRow) token += static_cast<char>('1' + fromRow - ROW_1);
                        token += static_cast<char>('a' + toCol - COL_A);
                        token += static_cast<char>('1' + toRow - ROW_1);
                        if (letter == 'P' && fromRow) continue;  // not a pawn token
                        Move expected = NO_MOVE;
                        for (int i = 0; i < count && expected == NO_MOVE; ++i) {
                            const Move m = list[i];
                            if (movePiece(m) == piece && !isCastle(m) && moveToRow(m) == toRow &&
                                moveToCol(m) == toCol && (!fromCol || moveFromCol(m) == fromCol) &&
                                (!fromRow || moveFromRow(m) == fromRow))
                                expected = m;
                        }
                        ASSERT_EQ(parseSan(b, token), expected) << b.toFen() << " " << token;
                        ++checked;
                    }
                }
            }
        }
    };
    for (auto& b : boards) compare(*b);
    for (int g = 0; g < 20; ++g) {
        game->resetToInitial();
        for (int ply = 0; ply < 120; ++ply) {
            compare(*game);
            const int count = game->generateMoves(list, MAX_MOVES);
            if (count == 0) break;
            game->makeMove(list[random() % static_cast<unsigned>(count)]);
        }
    }
    EXPECT_GT(checked, 100000);
}
