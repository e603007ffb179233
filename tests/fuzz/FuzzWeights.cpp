// The weights file: read by the evaluator as a search binds it, then the margins it sets steer short searches
// of a few positions.
#include "FuzzSupport.h"
#include "search/SharedState.h"
#include "search/Worker.h"

namespace {

const char* const POSITIONS[] = {
    "",  // the start position
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
    "8/P6k/8/8/8/8/6p1/K7 w - - 0 1",
    "4k3/8/8/3q4/8/8/3R4/4K3 b - - 0 1",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::enterScratchFolder();
    fuzz::writeFile(fuzz::scratchFile("weights0.ini"), fuzz::text(data, size));
    Settings settings = fuzz::engineSettings();
    settings.useBook = false;
    // A new search for every input: the evaluator reads the file once, when the first search binds it.
    auto shared = std::make_unique<SharedState>(settings);
    shared->nodeCeiling = fuzz::NODE_CEILING;
    auto search = std::make_unique<Worker>(*shared);
    search->weightsFileIndex = 0;
    Board* board = &search->rootBoard();
    int moves[MAX_MOVES];
    for (const char* fen : POSITIONS) {
        if (*fen != '\0') board->setFromFen(fen);
        shared->time.start(NO_TIME_LIMIT);
        const Move chosen = search->searchRoot(LAST_SEARCH_PLY);
        const int count = board->generateMoves(moves, MAX_MOVES);
        bool legal = chosen == NO_MOVE;
        for (int i = 0; i < count && !legal; ++i) legal = (moves[i] & ~MOVE_CHECK_BIT) == (chosen & ~MOVE_CHECK_BIT);
        fuzz::check(legal, "the search chose an illegal move in", board->toFen());
        centipawns(search->rootScore);
    }
    return 0;
}
