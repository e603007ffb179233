// tolvar-tool randompgn GAMES [SEED]: writes GAMES random legal games as PGN to standard output, for
// measuring the book builder on a large file. The same seed gives the same file.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "Commands.h"
#include "board/Board.h"
#include "board/MoveText.h"

namespace {

constexpr int MIN_PLIES = 20;     // games shorter than this would rarely reach a book's length
constexpr int EXTRA_PLIES = 140;  // random part of the length
constexpr int LINE_WIDTH = 79;

}  // namespace

int runRandomPgn(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: tolvar-tool randompgn GAMES [SEED]\n");
        return 2;
    }
    const long games = std::strtol(argv[1], nullptr, 10);
    const unsigned long long seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    if (games <= 0) {
        std::fprintf(stderr, "randompgn: GAMES must be a positive number\n");
        return 2;
    }
    std::mt19937_64 random(seed);
    auto board = std::make_unique<Board>();
    int list[MAX_MOVES];
    for (long g = 1; g <= games; ++g) {
        board->resetToInitial();
        const int plies = MIN_PLIES + static_cast<int>(random() % EXTRA_PLIES);
        std::string movetext, line, result;
        for (int ply = 0; ply < plies && result.empty(); ++ply) {
            const int count = board->generateMoves(list, MAX_MOVES);
            if (count == 0) {
                result = !board->isInCheck() ? "1/2-1/2" : board->sideToMove == WHITE ? "0-1" : "1-0";
                break;
            }
            if (board->isInsufficientMaterial()) {
                result = "1/2-1/2";
                break;
            }
            const Move m = list[random() % static_cast<unsigned>(count)];
            std::string word = moveToSan(m, list, count);
            if (board->sideToMove == WHITE) word = std::to_string(ply / 2 + 1) + ". " + word;
            board->makeMove(m);
            if (board->isInCheck()) word += "+";
            if (line.size() + 1 + word.size() > LINE_WIDTH) {
                movetext += line + "\n";
                line.clear();
            }
            line += (line.empty() ? "" : " ") + word;
        }
        // Games cut at their length get a made-up result, mostly decisive, as in real collections.
        if (result.empty()) {
            const unsigned r = static_cast<unsigned>(random() % 20);
            result = r < 9 ? "1-0" : r < 18 ? "0-1" : "1/2-1/2";
        }
        line += (line.empty() ? "" : " ") + result;
        std::printf(
            "[Event \"Random game\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"%ld\"]\n"
            "[White \"random\"]\n[Black \"random\"]\n[Result \"%s\"]\n\n%s%s\n\n",
            g, result.c_str(), movetext.c_str(), line.c_str());
    }
    return 0;
}
