// FEN set-up, as "setboard" and "position fen" hand it to the board: a position the board accepts is one it can
// write back, play every move of, evaluate and search.
#include "FuzzSupport.h"
#include "book/PolyglotBook.h"
#include "eval/Evaluator.h"
#include "search/SharedState.h"
#include "search/Worker.h"

namespace {

void checkConsistent(const Board& board, const char* where) {
    const std::string error = board.consistencyError();
    fuzz::check(error.empty(), where, error + " in " + board.toFen());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A FEN is short; longer inputs only repeat what a short one tries.
    if (size > 200) return 0;
    const std::string fen = fuzz::text(data, size);
    auto board = std::make_unique<Board>();
    try {
        board->setFromFen(fen);
    } catch (const std::invalid_argument&) {
        // Refused, and the board stays as it was: the start position.
        fuzz::check(board->toFen() == "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                    "a refused FEN changed the board:", fen);
        return 0;
    }
    checkConsistent(*board, "after the set-up:");

    // Step 1. What the board writes it reads back as the same position.
    const std::string written = board->toFen();
    auto again = std::make_unique<Board>();
    try {
        again->setFromFen(written);
    } catch (const std::invalid_argument& refused) {
        fuzz::check(false, "the board refuses its own FEN:", written + ": " + refused.what());
    }
    fuzz::check(again->toFen() == written, "the FEN does not survive a second set-up:", written);
    fuzz::check(again->currentKey() == board->currentKey(), "the key differs after a second set-up:", written);
    polyglotKey(written);

    // Step 2. Every legal move made and taken back, with the replies counted (perft 2). The position after a move
    // has the keys it has when it is set up from its own FEN: the book and the repetition rule rely on that.
    int moves[MAX_MOVES];
    int replies[MAX_MOVES];
    const uint64_t key = board->currentKey();
    const int count = board->generateMoves(moves, MAX_MOVES);
    for (int i = 0; i < count; ++i) {
        fuzz::check(board->isPlausibleMove(moves[i]),
                    "a generated move is not plausible:", moveToCoordinates(moves[i]));
        if (board->ply + 1 >= MAX_PLY) break;
        board->makeMove(moves[i]);
        checkConsistent(*board, "after a move:");
        again->setFromFen(board->toFen());
        fuzz::check(again->currentKey() == board->currentKey() && again->currentPawnKey() == board->currentPawnKey(),
                    "a move and a set-up give different keys:", written + " " + moveToCoordinates(moves[i]));
        board->generateMoves(replies, MAX_MOVES);
        board->unmakeMove();
    }
    fuzz::check(board->currentKey() == key && board->toFen() == written, "the moves did not come back:", written);
    board->isDeadPosition();
    board->isInsufficientMaterial();

    // Step 3. The evaluation and a short search.
    Evaluator evaluator;
    evaluator.attach(*board, nullptr);
    evaluator.evaluate(-MATE_SCORE, MATE_SCORE);
    Settings settings = fuzz::engineSettings();
    settings.useBook = false;
    auto shared = std::make_unique<SharedState>(settings);
    shared->nodeCeiling = fuzz::NODE_CEILING;
    auto search = std::make_unique<Worker>(*shared);
    search->rootBoard().copyFrom(*board);
    shared->time.start(NO_TIME_LIMIT);
    const Move chosen = search->searchRoot(LAST_SEARCH_PLY);
    fuzz::check(search->rootBoard().toFen() == written, "the search changed its copy of the position:", written);
    bool legal = chosen == NO_MOVE;
    for (int i = 0; i < count && !legal; ++i) legal = (moves[i] & ~MOVE_CHECK_BIT) == (chosen & ~MOVE_CHECK_BIT);
    // No move is an answer too (a search stopped before its first root move); the front ends then play the first.
    fuzz::check(legal && (count > 0 || chosen == NO_MOVE), "the search chose an illegal move in", written);
    fuzz::check(board->toFen() == written, "the search changed the position:", written);
    return 0;
}
