/*
 * Shared helpers for the board tests: boards on the heap, boards from FEN, playing coordinate
 * moves, and reading the generated move and capture lists as text so they can be compared.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "board/Board.h"
#include "board/MoveText.h"

// A board is about 700 KB: tests keep it on the heap.
inline std::unique_ptr<Board> newBoard() { return std::make_unique<Board>(); }

inline std::unique_ptr<Board> boardFromFen(const std::string& fen) {
    auto board = newBoard();
    board->setFromFen(fen);
    return board;
}

// Plays moves given in coordinate form; a move that is not legal fails the test.
inline void play(Board& board, const std::vector<std::string>& moves) {
    for (const std::string& text : moves) {
        const Move m = parseCoordinates(board, text);
        // An ASSERT inside a helper only returns from play(), so the test is marked failed and the
        // remaining moves are skipped.
        ASSERT_NE(m, NO_MOVE) << text << " is not legal in " << board.toFen();
        board.makeMove(m);
    }
}

inline std::vector<std::string> legalMoveTexts(Board& board) {
    int list[MAX_MOVES];
    board.generateMoves(list, MAX_MOVES);
    std::vector<std::string> texts;
    // generateMoves ends the list with NO_MOVE, so the loop reads up to that mark. Full moves
    // print in the long form such as Nb1-a3, while the capture helper below uses coordinates such
    // as b7b8q.
    for (int i = 0; list[i] != NO_MOVE; ++i) texts.push_back(moveToText(list[i]));
    return texts;
}

inline std::vector<std::string> captureTexts(Board& board) {
    int list[MAX_MOVES];
    board.generateCaptures(list, MAX_MOVES);
    std::vector<std::string> texts;
    for (int i = 0; list[i] != NO_MOVE; ++i) texts.push_back(moveToCoordinates(list[i]));
    return texts;
}

inline bool contains(const std::vector<std::string>& texts, const std::string& text) {
    for (const std::string& t : texts)
        if (t == text) return true;
    return false;
}
