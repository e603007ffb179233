// tolvar-tool epd: a test suite of positions with the moves to find (bm) or to avoid (am), each searched
// for a fixed time or depth, with the time at which the engine settled on a solution.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Analysis.h"
#include "Commands.h"
#include "board/Board.h"
#include "board/MoveText.h"
#include "engine/Engine.h"
#include "search/SearchReport.h"

namespace {

constexpr int DEFAULT_MOVE_TIME_MS = 1000;

// One position of the suite.
struct EpdPosition {
    std::string fen;
    std::string id;
    std::vector<std::string> best, avoid;  // SAN, as written
};

struct EpdOperation {
    std::string opcode;
    std::vector<std::string> operands;
};

// Reads an EPD line: the four position fields, then operations "opcode operand ...;", a string operand
// in double quotes (it may hold blanks and semicolons). The last operation may lack its semicolon.
// Returns the reason when the line cannot be read, else "".
std::string readEpdLine(const std::string& line, EpdPosition& position) {
    size_t i = 0;
    auto skipBlanks = [&]() {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    };
    // Step 1. Placement, side, castling, en passant.
    std::string fields[4];
    for (std::string& field : fields) {
        skipBlanks();
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != ';') ++i;
        field = line.substr(start, i - start);
        if (field.empty()) return "fewer than the four position fields";
    }
    // Step 2. Operations.
    std::vector<EpdOperation> operations;
    for (;;) {
        skipBlanks();
        if (i >= line.size()) break;
        EpdOperation op;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != ';') ++i;
        op.opcode = line.substr(start, i - start);
        if (op.opcode.empty()) return "an operation without an opcode";
        for (;;) {
            skipBlanks();
            if (i >= line.size()) break;
            if (line[i] == ';') {
                ++i;
                break;
            }
            if (line[i] == '"') {
                const size_t close = line.find('"', i + 1);
                if (close == std::string::npos)
                    return "a string operand of " + op.opcode + " without its closing quote";
                op.operands.push_back(line.substr(i + 1, close - i - 1));
                i = close + 1;
                continue;
            }
            const size_t operandStart = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != ';') ++i;
            op.operands.push_back(line.substr(operandStart, i - operandStart));
        }
        operations.push_back(std::move(op));
    }
    // Step 3. What the suite needs of them; the clocks, when given, complete the FEN.
    std::string halfmove = "0", fullmove = "1";
    for (const EpdOperation& op : operations) {
        if (op.opcode == "bm" || op.opcode == "am") {
            if (op.operands.empty()) return op.opcode + " without a move";
            std::vector<std::string>& moves = op.opcode == "bm" ? position.best : position.avoid;
            moves.insert(moves.end(), op.operands.begin(), op.operands.end());
        } else if (op.opcode == "id" && !op.operands.empty()) {
            position.id = op.operands[0];
        } else if (op.opcode == "hmvc" && op.operands.size() == 1) {
            halfmove = op.operands[0];
        } else if (op.opcode == "fmvn" && op.operands.size() == 1) {
            fullmove = op.operands[0];
        }
    }
    position.fen = fields[0] + " " + fields[1] + " " + fields[2] + " " + fields[3] + " " + halfmove + " " + fullmove;
    return "";
}

// Follows the best move through a search: from when on it always satisfied the position's bm and am.
class SolutionWatch : public SearchReporter {
public:
    SolutionWatch(const std::vector<Move>& best, const std::vector<Move>& avoid) : bestMoves(best), avoidMoves(avoid) {}

    bool solves(Move move) const {
        if (move == NO_MOVE) return false;
        for (Move m : avoidMoves)
            if (sameMove(m, move)) return false;
        if (bestMoves.empty()) return true;
        for (Move m : bestMoves)
            if (sameMove(m, move)) return true;
        return false;
    }

    void iterationEnded(const SearchProgress& progress, const Move* pv, int pvLength) override {
        if (pvLength > 0) see(pv[0], progress.elapsedMs);
    }
    void newBestMove(const SearchProgress& progress, Move move, int, int) override { see(move, progress.elapsedMs); }
    void timeLimitChanged(int) override {}

    int64_t stableSinceMs = -1;  // -1 while the current best move does not solve

private:
    void see(Move move, int64_t ms) {
        if (!solves(move)) {
            stableSinceMs = -1;
        } else if (stableSinceMs < 0) {
            stableSinceMs = ms;
        }
    }

    const std::vector<Move>& bestMoves;
    const std::vector<Move>& avoidMoves;
};

// The moves a list of SAN names in the position; the reason when one is no legal move there.
std::string readMoves(Board& board, const std::vector<std::string>& names, const char* opcode,
                      std::vector<Move>& moves) {
    for (const std::string& name : names) {
        const Move m = parseSan(board, name);
        if (m == NO_MOVE) return std::string(opcode) + " move \"" + name + "\" is not legal in this position";
        moves.push_back(m);
    }
    return "";
}

void usage() { std::fprintf(stderr, "usage: tolvar-tool epd FILE [--movetime MS | --depth D] [--threads N]\n"); }

}  // namespace

int runEpd(int argc, char** argv) {
    AnalysisOptions options;
    options.moveTimeMs = DEFAULT_MOVE_TIME_MS;
    std::vector<std::string> files;
    if (!readAnalysisOptions("epd", argc, argv, options, files)) return 2;
    if (files.size() != 1) {
        usage();
        return 2;
    }
    const std::string& name = files[0];
    std::error_code ec;
    if (std::filesystem::is_directory(name, ec)) {
        std::fprintf(stderr, "epd: %s is a folder, not an EPD file\n", name.c_str());
        return 2;
    }
    std::ifstream in(name);
    if (!in.is_open()) {
        std::fprintf(stderr, "epd: cannot read %s: %s\n", name.c_str(), std::strerror(errno));
        return 2;
    }

    Engine engine(analysisSettings(options),
                  [](const std::string& line) { std::fprintf(stderr, "epd: %s\n", line.c_str()); });
    const Limits limits = analysisLimits(options);
    SearchResult result;
    engine.setResultCallback([&result](const SearchResult& r) { result = r; });
    int lineNumber = 0, total = 0, solved = 0, bad = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;  // blank lines and comments
        ++total;
        auto skip = [&](const std::string& why) {
            ++bad;
            std::fflush(stdout);  // the message stands among the result lines
            std::fprintf(stderr, "epd: %s:%d: skipped: %s\n", name.c_str(), lineNumber, why.c_str());
        };
        EpdPosition position;
        std::string problem = readEpdLine(line, position);
        if (!problem.empty()) {
            skip(problem);
            continue;
        }
        Board& board = engine.board();
        try {
            board.setFromFen(position.fen);
        } catch (const std::invalid_argument& e) {
            skip(e.what());
            continue;
        }
        if (position.best.empty() && position.avoid.empty()) {
            skip("no bm or am operation");
            continue;
        }
        std::vector<Move> best, avoid;
        problem = readMoves(board, position.best, "bm", best);
        if (problem.empty()) problem = readMoves(board, position.avoid, "am", avoid);
        if (!problem.empty()) {
            skip(problem);
            continue;
        }
        if (position.id.empty()) position.id = "line " + std::to_string(lineNumber);

        SolutionWatch watch(best, avoid);
        engine.clearHash();  // each position on its own, whatever came before it
        engine.setReporter(&watch);
        result = SearchResult();
        try {
            engine.go(limits);
            engine.wait();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "epd: %s:%d: the search could not run: %s\n", name.c_str(), lineNumber, e.what());
            return 2;
        }
        engine.setReporter(nullptr);
        const bool ok = watch.solves(result.best);
        if (ok) ++solved;
        const Move move = board.legalMove(result.best);
        const std::string played = move != NO_MOVE ? moveToSanWithMark(board, move) : "none";
        // The final move decides; when no report showed it, the search's end is when it settled.
        const int64_t since = watch.stableSinceMs >= 0 ? watch.stableSinceMs : result.elapsedMs;
        std::string time = ok ? std::to_string(since) + " ms" : "-";
        std::printf("%-12s %-10s %-8s %s\n", position.id.c_str(), ok ? "solved" : "not solved", played.c_str(),
                    time.c_str());
        std::fflush(stdout);
    }
    if (in.bad()) {
        std::fprintf(stderr, "epd: read error in %s after line %d\n", name.c_str(), lineNumber);
        return 2;
    }
    std::printf("solved %d/%d\n", solved, total);
    return bad > 0 ? 1 : 0;
}
