// The same engine behind both front ends: "go depth 6" in UCI hands back the best move and the node count of
// the same searchRoot that tolvar-tool's "search 6" runs (with the table, the history and the book in the
// same fresh state: a new process each, no book).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "EngineProcess.h"
#include "board/Board.h"
#include "board/MoveText.h"
#include "driver/UciOutput.h"

namespace {

// A FEN, or nullptr for the start position, plus a move list played from it, so that both front
// ends are set up on the same board.
struct Position {
    const char* fen;    // nullptr: the start position
    const char* moves;  // coordinate moves from there, blank-separated
};

// An empty move list makes the UCI side send only "position startpos" or "position fen ..."; the
// tool gets the empty list as a trailing blank.
const Position POSITIONS[] = {
    {nullptr, ""},
    {nullptr, "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1 f8e7"},
    {nullptr, "e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6"},
    {nullptr, "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6 c1g5 f8e7 e2e3 e8g8"},
    {nullptr, "d2d4 g8f6 c2c4 g7g6 b1c3 f8g7 e2e4 d7d6 g1f3 e8g8"},
    {nullptr, "e2e4 e7e6 d2d4 d7d5 b1c3 f8b4 e4e5 c7c5 a2a3 b4c3 b2c3"},
    {nullptr, "e2e4 e7e5 g1f3 d7d6 f1c4 c8g4 b1c3 g7g6 f3e5 g4d1"},
    {nullptr, "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 f3g5 d7d5 e4d5 f6d5"},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", ""},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", ""},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", ""},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", ""},
    {"r1bq1rk1/pp2b1pp/n1pp1n2/3P1p2/2P1p3/2N1P2N/PP2BPPP/R1BQ1RK1 b - - 2 10", ""},
    {"r1bqr1k1/pp1p1ppp/2p5/8/3N1Q2/P2BB3/1PP2PPP/R3K2R b KQ - 0 12", ""},
    {"3r1rk1/1pp1pn1p/p1n1q1p1/3p4/Q3P3/2P5/PP1NBPPP/4RRK1 w - - 0 12", ""},
    {"2r3k1/pp3ppp/2n1b3/3p4/3P4/2PB1N2/P4PPP/R5K1 w - - 0 20", ""},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", ""},
    {"8/5pk1/6p1/8/3R4/6P1/r4P1P/6K1 w - - 0 40", ""},
    {"8/pp3k2/8/2P5/5K2/8/PP6/8 w - - 0 1", ""},
    {"8/8/1p2k1p1/3p3p/1p1P1P1P/1P2PK2/8/8 w - - 3 54", ""},
};

// nodes stays -1 when no count line was read, so a front end that printed none fails both the
// equality and the positive-count check.
struct Result {
    std::string bestMove;  // UCI text
    long long nodes = -1;
};

// Splits on single blanks and drops the empty words that runs of blanks leave; for "a  b", the
// first find stops at 1 and gives "a", the next finds a blank at 2 so end == i and nothing is
// kept, then "b". An empty string gives no words.
std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        size_t end = s.find(' ', i);
        if (end == std::string::npos) end = s.size();
        if (end > i) out.push_back(s.substr(i, end - i));
        i = end + 1;
    }
    return out;
}

// A new engine process for each position keeps the table and history fresh. The book is switched
// off before the position and "go depth 6" are sent, and lines are read until the bestmove line.
Result throughUci(const Position& p) {
    EngineProcess engine;
    engine.send("uci");
    std::string position = p.fen != nullptr ? std::string("position fen ") + p.fen : "position startpos";
    if (*p.moves != '\0') position += std::string(" moves ") + p.moves;
    engine.send({"setoption name OwnBook value false", position, "go depth 6"});
    Result r;
    while (auto line = engine.readLine(120000)) {
        // The last iteration's count is the search's (a mate found early ends it before depth 6).
        if (line->rfind("info depth ", 0) == 0 && line->find(" nodes ") != std::string::npos)
            r.nodes = std::stoll(line->substr(line->find(" nodes ") + 7));
        // The second word is the move; a ponder move after it is ignored.
        if (line->rfind("bestmove ", 0) == 0) {
            r.bestMove = words(*line)[1];
            break;
        }
    }
    // Waiting for the exit keeps one engine process from overlapping the next position's.
    engine.send("quit");
    engine.waitExit();
    return r;
}

// The tool writes castling as O-O; the board of the position turns its text into the UCI form.
std::string asUci(const Position& p, const std::string& coordinates) {
    // Replays the moves on a fresh board, then picks the generated move whose coordinate text
    // equals the tool's and writes it in UCI form. A text that matches no legal move comes back as
    // "?" plus the text, so the comparison fails with the tool's text visible.
    auto board = std::make_unique<Board>();
    if (p.fen != nullptr) board->setFromFen(p.fen);
    for (const std::string& m : words(p.moves)) board->makeMove(parseCoordinates(*board, m));
    int list[MAX_MOVES];
    const int n = board->generateMoves(list, MAX_MOVES);
    for (int i = 0; i < n; i++) {
        if (moveToCoordinates(list[i]) == coordinates) {
            char text[6];
            uciMoveText(list[i], text);
            return text;
        }
    }
    return "?" + coordinates;
}

// The tool gets "search 6", the FEN in single quotes and the moves as further arguments, with
// standard error thrown away. When popen fails, the result keeps an empty move and -1 nodes.
Result throughTool(const Position& p) {
    std::string command = std::string(TOLVAR_TOOL_BINARY) + " search 6";
    if (p.fen != nullptr) command += std::string(" --fen '") + p.fen + "'";
    command += std::string(" ") + p.moves + " 2>/dev/null";
    Result r;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return r;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        // The newline is stripped so that neither the move text nor the number carries it.
        if (!text.empty() && text.back() == '\n') text.pop_back();
        if (text.rfind("bestmove ", 0) == 0) r.bestMove = asUci(p, text.substr(9));
        if (text.rfind("nodes ", 0) == 0) r.nodes = std::stoll(text.substr(6));
    }
    pclose(pipe);
    return r;
}

// A table of both results per position is printed, whatever passes. The positive-count check
// catches both sides failing alike, since two -1 counts would compare equal.
TEST(SameEngineTwoFrontEnds, UciDepthSixMatchesTheToolsSearch) {
    std::printf("%-4s %-10s %-10s %10s %10s\n", "pos", "uci move", "tool move", "uci nodes", "tool nodes");
    int n = 0;
    for (const Position& p : POSITIONS) {
        const Result uci = throughUci(p);
        const Result tool = throughTool(p);
        std::printf("%-4d %-10s %-10s %10lld %10lld\n", ++n, uci.bestMove.c_str(), tool.bestMove.c_str(), uci.nodes,
                    tool.nodes);
        EXPECT_EQ(tool.bestMove, uci.bestMove) << "position " << n;
        EXPECT_EQ(tool.nodes, uci.nodes) << "position " << n;
        EXPECT_GT(uci.nodes, 0) << "position " << n;
    }
}

}  // namespace
