#pragma once

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>

#include "board/Board.h"
#include "eval/Evaluator.h"

// A board (large: kept on the heap) and a fresh evaluator, evaluated with the widest window.
class EvalFixture : public ::testing::Test {
protected:
    std::unique_ptr<Board> board = std::make_unique<Board>();
    Evaluator evaluator;

    float evaluateFen(const char* fen, SearchView* search = nullptr, float alpha = -FLT_MAX, float beta = FLT_MAX) {
        board->setFromFen(fen);
        evaluator.attach(*board, search);
        return evaluator.evaluate(alpha, beta);
    }
};
