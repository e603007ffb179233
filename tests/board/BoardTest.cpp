/*
 * Checks the board's core state: the start position's pieces, material, keys and records, the
 * piece and move-code helpers, the shared castling-rights records, resetting, the consistency
 * check and copying. Each test builds its own heap board through the support helpers. Most tests
 * end by requiring an empty consistencyError(), which shows that squares, attack tables, material,
 * keys and king squares still agree after each change.
 */
#include <cstring>

#include "BoardTestSupport.h"
#include "board/PositionKeys.h"

TEST(Board, StartPosition) {
    auto b = newBoard();
    // 40.75 is the full army at the values these tests show: 8 pawns at 1, two knights and two
    // bishops at 3.25, two rooks at 5 and a queen at 9.75, so 8 + 13 + 10 + 9.75.
    EXPECT_EQ(b->whiteMaterial, 40.75f);
    EXPECT_EQ(b->blackMaterial, 40.75f);
    EXPECT_EQ(b->ply, 1);
    EXPECT_TRUE(b->sideToMove == WHITE);
    // Index 15 is the record with all four rights set, and the pointer comparison shows the
    // history points at the shared record itself.
    EXPECT_EQ(b->castlingHistory[1]->index, 15);
    EXPECT_EQ(b->castlingHistory[1], &CastlingRights::forIndex(15));
    EXPECT_EQ(b->epFileHistory[0], 0);
    EXPECT_EQ(b->currentKey(), b->computeKey(WHITE));
    EXPECT_EQ(b->currentPawnKey(), b->computePawnKey());
    // Rows and columns carry a two-square border, so row 2 is rank 1 and column 2 is the a-file;
    // [2][6] is e1 and [9][6] is e8.
    EXPECT_EQ(b->squares[2][6], WHITE_KING);
    EXPECT_EQ(b->squares[9][6], BLACK_KING);
    EXPECT_EQ(b->squares[2][5], WHITE_QUEEN);
    EXPECT_EQ(b->squares[9][5], BLACK_QUEEN);
    for (int c = 0; c < 12; ++c) EXPECT_EQ(b->squares[0][c], BORDER);
    EXPECT_EQ(b->consistencyError(), "");
    EXPECT_EQ(b->toFen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
}

TEST(Board, PieceHelpers) {
    EXPECT_FALSE(isWhitePiece(0));
    EXPECT_FALSE(isWhitePiece(-1));
    EXPECT_FALSE(isBlackPiece(0));
    EXPECT_FALSE(isBlackPiece(-1));
    EXPECT_EQ(pieceValue(12), 0.0f);
    EXPECT_EQ(pieceValue(13), 0.0f);
    EXPECT_EQ(pieceValue(7), 3.25f);
    EXPECT_EQ(pieceValue(10), 9.75f);
    const std::string letters(pieceLetters, 14);
    EXPECT_EQ(letters, "..pPnNbBrRqQkK");
    // Code 1 is skipped because its letter is the same '.' as code 0, so that letter can only map
    // back to one of them.
    for (int code = 0; code < 14; ++code)
        if (code != 1) {
            EXPECT_EQ(pieceFromLetter(pieceLetters[code]), code);
        }
    EXPECT_EQ(pieceFromLetter('x'), -1);
}

TEST(Board, MoveEncoding) {
    // Squares are given as row then column, so (3,6) to (5,6) is e2 to e4; the expected numbers
    // pin the exact encoding.
    const Move e2e4 = makeMoveCode(3, 6, 5, 6, WHITE_PAWN, 0);
    EXPECT_EQ(e2e4, 415282);
    EXPECT_EQ(enPassantMove(WHITE, 5, 6), 272004450);
    EXPECT_TRUE(isCastle(makeMoveCode(2, 6, 2, 8, WHITE_KING, 0)));
    EXPECT_TRUE(isCastle(makeMoveCode(9, 6, 9, 4, BLACK_KING, 0)));
    EXPECT_FALSE(isCastle(makeMoveCode(2, 6, 2, 8, WHITE_ROOK, 0)));
    const Move promotion = makeMoveCode(8, 5, 9, 6, WHITE_PAWN, BLACK_ROOK, WHITE_QUEEN);
    EXPECT_EQ(moveCaptured(promotion), BLACK_ROOK);
    EXPECT_EQ(movePromotion(promotion), WHITE_QUEEN);
    EXPECT_FALSE(givesCheckFlag(promotion));
    EXPECT_TRUE(givesCheckFlag(withCheckFlag(promotion)));
    EXPECT_EQ(moveToRow(withCheckFlag(promotion)), 9);
}

TEST(Board, CastlingRecordsAreShared) {
    for (int mask = 0; mask < 16; ++mask) {
        const CastlingRights& r = CastlingRights::forIndex(mask);
        EXPECT_EQ(r.index, mask);
        EXPECT_EQ(&CastlingRights::forFlags(r.whiteShort, r.whiteLong, r.blackShort, r.blackLong), &r);
    }
    EXPECT_THROW(CastlingRights::forIndex(16), std::out_of_range);
}

TEST(Board, ResetAfterMovesAndFenEqualsNewBoard) {
    auto fresh = newBoard();
    auto b = newBoard();
    play(*b, {"e2e4", "d7d5", "e4d5", "d8d5", "b1c3", "d5a2", "a1a2"});
    b->resetToInitial();
    // After seven plies with captures on both sides, the reset must restore the squares byte for
    // byte and not only the FEN text.
    EXPECT_EQ(std::memcmp(b->squares, fresh->squares, sizeof b->squares), 0);
    EXPECT_EQ(b->toFen(), fresh->toFen());
    EXPECT_EQ(b->currentKey(), fresh->currentKey());
    EXPECT_EQ(b->whiteMaterial, 40.75f);
    EXPECT_EQ(b->blackMaterial, 40.75f);
    EXPECT_EQ(b->consistencyError(), "");

    b->setFromFen("4k3/8/8/8/8/8/8/4K2R b K - 3 40");
    b->resetToInitial();
    EXPECT_EQ(b->currentKey(), fresh->currentKey());
    EXPECT_EQ(b->currentPawnKey(), fresh->currentPawnKey());
    EXPECT_EQ(b->toFen(), fresh->toFen());
    EXPECT_EQ(b->consistencyError(), "");
    // The set-up's floor for taking moves back is gone with it.
    play(*b, {"e2e4"});
    EXPECT_NO_THROW(b->unmakeMove());
    EXPECT_THROW(b->unmakeMove(), std::out_of_range);
}

TEST(Board, ConsistencyCheckSeesEveryKindOfDrift) {
    struct Case {
        const char* what;
        void (*corrupt)(Board&);
    };
    const Case cases[] = {
        {"a square", [](Board& b) { b.squares[4][4] = WHITE_KNIGHT; }},
        {"the border", [](Board& b) { b.squares[1][5] = EMPTY; }},
        {"an attack count", [](Board& b) { ++b.whiteAttacks[5][5]; }},
        {"a border attack count", [](Board& b) { ++b.blackAttacks[10][3]; }},
        {"material", [](Board& b) { b.blackMaterial -= 1.0f; }},
        {"the key", [](Board& b) { b.keyHistory[b.ply - 1] ^= 1; }},
        {"the pawn key", [](Board& b) { b.pawnKeyHistory[b.ply - 1] ^= 1; }},
        {"a king square", [](Board& b) { b.whiteKingCol = 5; }},
        {"a castling flag", [](Board& b) { b.castleBlackLong = false; }},
    };
    for (const Case& c : cases) {
        auto b = newBoard();
        play(*b, {"e2e4", "e7e5"});
        ASSERT_EQ(b->consistencyError(), "");
        // Each kind of corruption hits its own board after a normal opening, so the check must
        // catch every kind of drift on its own.
        c.corrupt(*b);
        EXPECT_NE(b->consistencyError(), "") << c.what;
    }
}

#ifdef TOLVAR_DEBUG_CHECKS
// Only builds with TOLVAR_DEBUG_CHECKS verify the board inside makeMove, so there the corrupted
// attack count makes the move abort with this message.
TEST(BoardDeathTest, DebugBuildsStopOnDrift) {
    auto b = newBoard();
    ++b->whiteAttacks[5][5];
    const Move e2e4 = parseCoordinates(*b, "e2e4");
    EXPECT_DEATH(b->makeMove(e2e4), "Board inconsistent after makeMove");
}
#endif

TEST(Board, CopyIsAnIndependentClone) {
    // A search thread works on a copy of the game: the copy must take moves back past the copy point, see
    // the same repetitions, and leave the original untouched while it plays on.
    auto game = boardFromFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 4 30");
    // The king moves remove every castling right, so after f8e8 the set-up placement comes back
    // without rights. The copy's a8b8, b1a1 and b8a8 reach it again, and that only counts as a
    // repetition if the copy carries the game's history.
    play(*game, {"e1f1", "e8f8", "f1e1", "f8e8", "a1b1"});
    const std::string before = game->toFen();
    auto copy = newBoard();
    copy->copyFrom(*game);
    EXPECT_EQ(copy->toFen(), before);
    EXPECT_EQ(copy->currentKey(), game->currentKey());
    EXPECT_EQ(copy->consistencyError(), "");
    play(*copy, {"a8b8", "b1a1", "b8a8"});
    EXPECT_TRUE(copy->isRepetition());
    EXPECT_EQ(copy->consistencyError(), "");
    // Eight take-backs are the copy's three moves plus the game's five, which reach the set-up
    // from before the copy point.
    for (int i = 0; i < 8; ++i) copy->unmakeMove();
    EXPECT_EQ(copy->toFen(), "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 4 30");
    EXPECT_EQ(copy->consistencyError(), "");
    EXPECT_EQ(game->toFen(), before);
    EXPECT_EQ(game->consistencyError(), "");
}
