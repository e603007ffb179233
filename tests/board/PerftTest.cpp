/*
 * Reads the perft suite of FEN positions and their expected leaf counts per depth, then runs perft
 * on each depth that fits the node budget. A Snapshot taken before the first walk is compared
 * after every depth, and the board's own consistency check must come back empty. When a count is
 * wrong, divide lists the per-move counts so the faulty branch can be found. The budget comes from
 * the environment variable or from the build's default.
 */
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "BoardTestSupport.h"
#include "board/Perft.h"

namespace {
// Largest leaf count run per position. Optimised builds run the whole suite; builds with
// recomputation after every move, sanitizers or no optimisation stay small.
// TOLVAR_PERFT_NODES overrides the figure.
#if defined(TOLVAR_DEBUG_CHECKS) || !defined(__OPTIMIZE__)
constexpr uint64_t defaultNodeBudget = 2'000'000;
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr uint64_t defaultNodeBudget = 5'000'000;
#else
constexpr uint64_t defaultNodeBudget = 200'000'000;
#endif

uint64_t nodeBudget() {
    const char* text = std::getenv("TOLVAR_PERFT_NODES");
    // strtoull reads a non-numeric value as 0, which skips every depth with a nonzero count and so
    // trips the positionsRun check.
    return text != nullptr ? std::strtoull(text, nullptr, 10) : defaultNodeBudget;
}

struct PerftCase {
    std::string fen;
    std::vector<std::pair<int, uint64_t>> counts;  // (depth, leaves)
};

// Each line reads as "fen ;D1 20 ;D2 400"; parts not of the form "D<depth> <leaves>" are dropped
// silently. A missing file gives an empty suite, which the test's size assertion reports.
std::vector<PerftCase> readSuite() {
    std::ifstream in(std::string(TOLVAR_SOURCE_DIR) + "/tests/board/data/perft.epd");
    std::vector<PerftCase> suite;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        PerftCase c;
        std::getline(fields, c.fen, ';');
        // Trims trailing spaces before the first ';'; on a field of only spaces npos + 1 wraps to
        // 0 and the whole string is erased.
        c.fen.erase(c.fen.find_last_not_of(' ') + 1);
        for (std::string part; std::getline(fields, part, ';');) {
            int depth = 0;
            unsigned long long leaves = 0;
            if (std::sscanf(part.c_str(), "D%d %llu", &depth, &leaves) == 2) c.counts.emplace_back(depth, leaves);
        }
        suite.push_back(c);
    }
    return suite;
}

// Everything a walk must leave as it found it, for the current ply and the plies below it.
struct Snapshot {
    std::vector<int> ints;
    std::vector<uint64_t> keys;
    std::vector<float> material;
    std::vector<const CastlingRights*> rights;
    std::string fen;

    // The three 12x12 tables take 144 entries each. The histories are copied up to ply, and one
    // entry further where a slot exists for the current ply.
    explicit Snapshot(const Board& b) {
        // Element by element: GCC 12 at -O3 with the thread sanitizer misreads a range insert as an overflow.
        auto addInts = [&](const auto* p, size_t n) {
            for (size_t i = 0; i < n; ++i) ints.push_back(p[i]);
        };
        addInts(&b.squares[0][0], 144);
        addInts(&b.whiteAttacks[0][0], 144);
        addInts(&b.blackAttacks[0][0], 144);
        addInts(b.moveHistory, static_cast<size_t>(b.ply));
        addInts(b.epFileHistory, static_cast<size_t>(b.ply) + 1);
        for (int v : {b.ply, b.whiteKingRow, b.whiteKingCol, b.blackKingRow, b.blackKingCol, int(b.sideToMove == WHITE),
                      int(b.castleWhiteShort), int(b.castleWhiteLong), int(b.castleBlackShort), int(b.castleBlackLong)})
            ints.push_back(v);
        keys.assign(b.keyHistory, b.keyHistory + b.ply);
        keys.insert(keys.end(), b.pawnKeyHistory, b.pawnKeyHistory + b.ply);
        material = {b.whiteMaterial, b.blackMaterial};
        // Castling rights are compared as pointers, so a walk must restore the same history
        // entries, not merely equal values.
        rights.assign(b.castlingHistory, b.castlingHistory + b.ply + 1);
        fen = b.toFen();
    }
    bool operator==(const Snapshot& o) const {
        return ints == o.ints && keys == o.keys && material == o.material && rights == o.rights && fen == o.fen;
    }
};

std::string divide(Board& board, int depth) {
    std::string out;
    int list[MAX_MOVES];
    board.generateMoves(list, MAX_MOVES);
    // Stops at the first NO_MOVE instead of using a count, so it relies on the list ending with
    // NO_MOVE after the generated moves.
    for (int i = 0; list[i] != NO_MOVE; ++i) {
        board.makeMove(list[i]);
        out += moveToCoordinates(list[i]) + " " + std::to_string(perft(board, depth - 1)) + "\n";
        board.unmakeMove();
    }
    return out;
}
}  // namespace

TEST(Perft, SuiteCountsAndBoardUnchanged) {
    const std::vector<PerftCase> suite = readSuite();
    ASSERT_GE(suite.size(), 20u) << "perft suite file not found or truncated";
    const uint64_t budget = nodeBudget();
    int positionsRun = 0;
    for (const PerftCase& c : suite) {
        auto board = boardFromFen(c.fen);
        const Snapshot before(*board);
        bool ran = false;
        for (const auto& [depth, expected] : c.counts) {
            // With a budget of 2,000,000, a depth expecting 4,865,609 leaves is skipped, but a
            // smaller depth of the same position still runs.
            if (expected > budget) continue;
            ran = true;
            const uint64_t got = perft(*board, depth);
            EXPECT_EQ(got, expected) << c.fen << " depth " << depth << "\nper move at this depth:\n"
                                     << (depth > 1 && got != expected ? divide(*board, depth) : "");
            // Checked after each depth, so a state leak shows before the next depth runs on the
            // altered board.
            EXPECT_TRUE(Snapshot(*board) == before) << c.fen << " changed by perft " << depth;
            EXPECT_EQ(board->consistencyError(), "") << c.fen;
        }
        positionsRun += ran ? 1 : 0;
    }
    // The small positions always run; a budget that skips them would hide faults.
    EXPECT_GE(positionsRun, 15);
}
