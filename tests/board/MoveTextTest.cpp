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
        {enPassantMove(true, 5, 6), "d5xe6", "d5e6"},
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
        const Move m = findMoveFromCoordinates(*b, c.text);
        EXPECT_EQ(m == NO_MOVE ? std::string() : moveToCoordinates(m), c.expected) << c.text;
    }
}
