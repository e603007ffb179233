/*
 * Searches a fixed list of positions one after another, prints one line per position and returns
 * the summed nodes and time. Each position is an optional FEN plus coordinate moves, replayed into
 * a new Engine through setPosition. A position the engine refuses throws std::logic_error naming
 * its 1-based number. Each search runs with the book and thinking output off, to the request's
 * depth on the request's thread count.
 */
#include "engine/Bench.h"

#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/MoveText.h"
#include "common/Clock.h"
#include "engine/Engine.h"

namespace {

// A position is a FEN, or the start position when fen is null, followed by moves from there.
struct BenchPosition {
    const char* fen;
    const char* moves;  // blank-separated coordinate moves, or ""
};

// The order fixes the numbers printed; adding, removing or changing an entry changes the node
// total that serves as the signature.
const BenchPosition POSITIONS[] = {
    // Openings.
    {nullptr, ""},
    {nullptr, "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1 f8e7"},
    {nullptr, "e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6"},
    {nullptr, "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6 c1g5 f8e7 e2e3 e8g8"},
    {nullptr, "d2d4 g8f6 c2c4 g7g6 b1c3 f8g7 e2e4 d7d6 g1f3 e8g8"},
    {nullptr, "e2e4 e7e6 d2d4 d7d5 b1c3 f8b4 e4e5 c7c5 a2a3 b4c3 b2c3"},
    {nullptr, "e2e4 c7c6 d2d4 d7d5 e4e5 c8f5"},
    {nullptr, "c2c4 e7e5 b1c3 g8f6 g1f3 b8c6 g2g3 d7d5 c4d5 f6d5"},
    {nullptr, "e2e4 e7e5 f2f4 e5f4 g1f3 g7g5"},
    // Middle games with tactics.
    {nullptr, "e2e4 e7e5 g1f3 d7d6 f1c4 c8g4 b1c3 g7g6 f3e5 g4d1"},  // a mate in two for White
    {nullptr, "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 f3g5 d7d5 e4d5 f6d5"},  // the knight sacrifice on f7
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", ""},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", ""},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", ""},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", ""},
    {"r1bq1rk1/pp2b1pp/n1pp1n2/3P1p2/2P1p3/2N1P2N/PP2BPPP/R1BQ1RK1 b - - 2 10", ""},
    {"r1bqr1k1/pp1p1ppp/2p5/8/3N1Q2/P2BB3/1PP2PPP/R3K2R b KQ - 0 12", ""},
    {"3r1rk1/1pp1pn1p/p1n1q1p1/3p4/Q3P3/2P5/PP1NBPPP/4RRK1 w - - 0 12", ""},
    {"r1b2rk1/ppp2ppp/4pn2/2q5/1bPN4/2N1P3/PPQ1BPPP/R3K2R w KQ - 1 10", ""},
    {"2r3k1/pp3ppp/2n1b3/3p4/3P4/2PB1N2/P4PPP/R5K1 w - - 0 20", ""},
    // Endgames.
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", ""},
    {"1K1k4/1P6/8/8/8/8/r7/2R5 w - - 0 1", ""},
    {"8/8/4k3/8/8/8/3K4/2QR4 w - - 0 1", ""},
    {"8/5pk1/6p1/8/3R4/6P1/r4P1P/6K1 w - - 0 40", ""},
    {"8/8/3bk3/8/4K3/2N5/4P3/8 w - - 0 1", ""},
    // Pawn endings.
    {"8/8/8/4k3/8/8/4P3/4K3 w - - 0 1", ""},
    {"8/pp3k2/8/2P5/5K2/8/PP6/8 w - - 0 1", ""},
    {"8/8/1p2k1p1/3p3p/1p1P1P1P/1P2PK2/8/8 w - - 3 54", ""},
    {"4k3/8/8/8/8/8/PPPPPPPP/4K3 w - - 0 1", ""},
    {"8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - - 0 1", ""},
};

}  // namespace

BenchTotals runBenchPositions(const BenchRequest& request, std::FILE* out) {
    Settings settings = Settings::defaults();
    settings.useBook = false;
    settings.postThinking = false;
    settings.threads = request.threads;
    BenchTotals totals;
    int index = 0;
    for (const BenchPosition& p : POSITIONS) {
        index++;
        auto engine = std::make_unique<Engine>(settings);  // fresh tables: each position's count stands alone
        std::vector<std::string> moves;
        std::istringstream words(p.moves);
        // Splits on whitespace, so an empty moves string leaves the list empty and the FEN or
        // start position is searched as it stands.
        for (std::string word; words >> word;) moves.push_back(word);
        std::string refusal;
        const std::optional<std::string> fen = p.fen != nullptr ? std::optional<std::string>(p.fen) : std::nullopt;
        if (engine->setPosition(fen, moves, refusal) != Engine::PositionOutcome::Set)
            throw std::logic_error("bench position " + std::to_string(index) + ": " + refusal);
        SearchResult result;
        // The callback runs on the search thread; wait() joins that thread, so `result` is filled
        // before it is read below.
        engine->setResultCallback([&result](const SearchResult& r) { result = r; });
        Limits limits;
        // No clock, move time or node limit is set, so the search ends on depth alone; go() clamps
        // a depth above LAST_SEARCH_PLY to it.
        limits.depth = request.depth;
        const int64_t start = nowMs();
        engine->go(limits);
        engine->wait();
        // Timed on this side around go() and wait(), so thread start and result collection count
        // too; the optional per-position time printed below is the engine's own clock.
        totals.elapsedMs += nowMs() - start;
        totals.nodes += result.nodes;
        std::fprintf(out, "position %2d nodes %10lld bestmove %s", index, static_cast<long long>(result.nodes),
                     result.best != NO_MOVE ? moveToCoordinates(result.best).c_str() : "none");
        if (request.showTimes) std::fprintf(out, " ms %lld", static_cast<long long>(result.elapsedMs));
        std::fprintf(out, "\n");
    }
    return totals;
}
