// Long games through the engine binary: the fifty-move rule, bare kings and the end of the histories.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "EngineProcess.h"
#include "board/Board.h"
#include "board/MoveText.h"

namespace {

using Lines = std::vector<std::string>;

const char* const SENTINEL = "ping 424242";
const char* const SENTINEL_REPLY = "pong 424242";

// Depth-first: `length` moves from the start position, each accepted by `allowed`, never reaching a
// position twice and never leaving the side to move without a reply; the first such line in generation order.
template <typename Allowed>
bool extend(Board& board, std::set<uint64_t>& seen, Lines& line, size_t length, Allowed allowed) {
    if (line.size() == length) return true;
    int list[MAX_MOVES];
    int count = board.generateMoves(list, MAX_MOVES);
    for (int i = 0; i < count; ++i) {
        if (!allowed(board, list[i])) continue;
        board.makeMove(list[i]);
        int replies[MAX_MOVES];
        bool fresh = seen.insert(board.currentKey()).second;
        if (fresh && !board.isInCheck() && board.generateMoves(replies, MAX_MOVES) > 0) {
            line.push_back(moveToCoordinates(list[i]));
            if (extend(board, seen, line, length, allowed)) return true;
            line.pop_back();
        }
        if (fresh) seen.erase(board.currentKey());
        board.unmakeMove();
    }
    return false;
}

Lines quietMoves(size_t length) {
    auto board = std::make_unique<Board>();
    std::set<uint64_t> seen = {board->currentKey()};
    Lines line;
    bool found = extend(*board, seen, line, length, [](const Board&, Move m) {
        return !isCapture(m) && movePiece(m) != WHITE_PAWN && movePiece(m) != BLACK_PAWN;
    });
    EXPECT_TRUE(found);
    return line;
}

Lines talk(EngineProcess& engine, const Lines& input) {
    engine.send(input);
    engine.send(SENTINEL);
    bool alive = false;
    Lines got = engine.readUntil(SENTINEL_REPLY, alive);
    EXPECT_TRUE(alive) << "no answer to the closing ping";
    return got;
}

TEST(FiftyMoveRule, FromPly102OnNotAt101) {
    const Lines moves = quietMoves(101);
    ASSERT_EQ(101u, moves.size());
    EngineProcess engine;
    engine.readLine();
    engine.readLine();
    // 100 quiet plies: ply 101, no result however quiet the game was.
    Lines first(moves.begin(), moves.end() - 1);
    Lines input = {"new", "force"};
    input.insert(input.end(), first.begin(), first.end());
    EXPECT_EQ(first, talk(engine, input));
    // One more: ply 102, the last 100 plies without pawn move or capture.
    Lines expected = {moves.back(), "1/2-1/2 {Draw. 50-moves rule}"};
    EXPECT_EQ(expected, talk(engine, {moves.back()}));
    engine.send("quit");
    EXPECT_EQ(0, engine.waitExit());
}

TEST(InsufficientMaterial, BareKingsAfterAllCaptures) {
    // Both sides give away everything: 1.e4 d5 2.exd5 Qxd5 ... is found by preferring captures,
    // then moves onto squares the opponent attacks.
    auto board = std::make_unique<Board>();
    Lines moves;
    int list[MAX_MOVES];
    for (int guard = 0; guard < 400 && (board->whiteMaterial > 0.0f || board->blackMaterial > 0.0f); ++guard) {
        int count = board->generateMoves(list, MAX_MOVES);
        ASSERT_GT(count, 0);
        Move pick = NO_MOVE;
        float best = -1.0f;
        for (int i = 0; i < count && best < 0.0f; ++i)
            if (isCapture(list[i])) best = 0.0f;
        for (int i = 0; i < count; ++i) {
            Move m = list[i];
            float value;
            if (isCapture(m)) {
                value = 100.0f + pieceValue(moveCaptured(m));
            } else {
                // Offer material: a move onto an attacked square, the most valuable piece first.
                const bool attacked = board->sideToMove == WHITE ? board->blackAttacks[moveToRow(m)][moveToCol(m)] > 0
                                                                 : board->whiteAttacks[moveToRow(m)][moveToCol(m)] > 0;
                value = attacked ? 10.0f + pieceValue(movePiece(m)) : pieceValue(movePiece(m)) / 100.0f;
            }
            board->makeMove(m);
            int replies[MAX_MOVES];
            const bool playable = board->generateMoves(replies, MAX_MOVES) > 0;
            board->unmakeMove();
            if (playable && value > best) {
                best = value;
                pick = m;
            }
        }
        ASSERT_NE(NO_MOVE, pick);
        moves.push_back(moveToCoordinates(pick));
        board->makeMove(pick);
    }
    ASSERT_EQ(0.0f, board->whiteMaterial);
    ASSERT_EQ(0.0f, board->blackMaterial);
    // Pawns are worth material too, so no pawn is left either: bare kings.

    EngineProcess engine;
    engine.readLine();
    engine.readLine();
    Lines input = {"new", "force"};
    input.insert(input.end(), moves.begin(), moves.end());
    Lines got = talk(engine, input);
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(moves.back(), got[got.size() - 2]);
    EXPECT_EQ("1/2-1/2 {Draw. Insufficient material}", got.back());
    engine.send("quit");
    EXPECT_EQ(0, engine.waitExit());
}

// 498 knight moves and a pawn move bring the game to ply 500, a fresh position: no further move is made,
// neither from the interface nor by the engine, and nothing is read or written past the histories.
Lines toPly500() {
    Lines input = {"new", "force"};
    const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    for (int i = 0; i < 498; ++i) input.push_back(cycle[i % 4]);
    return input;
}

TEST(GameLength, NoMovePastPly500) {
    EngineProcess engine;
    engine.readLine();
    engine.readLine();
    Lines before = talk(engine, toPly500());
    for (const std::string& line : before) EXPECT_EQ(std::string::npos, line.find("game too long")) << line;
    EXPECT_EQ(Lines({"a2a3"}), talk(engine, {"a2a3"}));
    EXPECT_EQ(Lines({"Error (game too long): b7b6"}), talk(engine, {"b7b6"}));
    EXPECT_EQ(Lines({"Error (game too long): go"}), talk(engine, {"go"}));
    // Taking a move back makes room again.
    EXPECT_EQ(Lines({"a2a3"}), talk(engine, {"force", "undo", "a2a3"}));
    engine.send("quit");
    EXPECT_EQ(0, engine.waitExit());
}

TEST(GameLength, EngineDoesNotAnswerPastPly500) {
    EngineProcess engine;
    engine.readLine();
    engine.readLine();
    talk(engine, toPly500());
    // The engine takes Black; White's move reaches ply 500 and the engine refuses to answer.
    EXPECT_EQ(Lines({"a2a3", "Error (game too long): a2a3"}), talk(engine, {"black", "a2a3"}));
    engine.send("quit");
    EXPECT_EQ(0, engine.waitExit());
}

}  // namespace
