// The engine binary driven through its standard input and output, as an interface drives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "EngineProcess.h"
#include "board/Board.h"
#include "board/MoveText.h"

namespace {

using Lines = std::vector<std::string>;
using namespace std::string_literals;

// With no settings.ini in the working folder (EngineProcess writes one only when it is given one),
// this is the engine's first line, before START.
const char* const SETTINGS_ERROR = "Error in settings file. Please correct or delete file to use standard values.";
const char* const START = "Tolvar v1.09 started succesfully";
// Sent after each batch of input; since the engine answers in order, every line before the reply
// belongs to that batch, and a missing reply shows that the engine hung or died.
const char* const SENTINEL = "ping 424242";
const char* const SENTINEL_REPLY = "pong 424242";
// An expected line ending in "*" stands for any line that begins with the rest and goes on: "move *" for any
// engine move (legality is checked separately), "Hint: *", "stat01: *".
const char* const ANY_MOVE = "move *";
// The only answer a refused setboard gets; the game is left as it was.
const char* const ILLEGAL_POSITION = "tellusererror Illegal position";

// The "phash" answer after these moves from the start, or from a FEN.
std::string pawnHashAfter(const std::vector<std::string>& moves, const std::string& fen = "") {
    auto board = std::make_unique<Board>();
    // An empty fen keeps the start position of a new Board.
    if (!fen.empty()) board->setFromFen(fen);
    // parseCoordinates is given only move texts that the test itself knows are legal here.
    for (const std::string& m : moves) board->makeMove(parseCoordinates(*board, m));
    // The key is printed as a signed 64-bit decimal, which the engine's phash answer must match
    // text for text.
    return "pawnhash=" + std::to_string(static_cast<int64_t>(board->currentPawnKey()));
}

// What phash answers once undo or remove has gone back to the start.
std::string startPawnHash() { return pawnHashAfter({}); }

// Echo, fileInt complaint and refusal of a line that is no command and does not begin with a file letter.
Lines notAMove(const std::string& line) {
    // Comparison is line by line, so the three lines must come in exactly this order.
    return {line, "Error in fileInt! command: " + line, "wrong move or unknown command: " + line};
}

// Joins the parts in the order given, keeping duplicates.
Lines concat(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// One parameterised case; its name also becomes the test name after the characters that are not
// alphanumeric are replaced.
struct Transcript {
    const char* name;
    Lines args;
    Lines input;
    Lines expected;  // after the settings error line and the start line
};

std::vector<Transcript> transcripts() {
    // Both knights go out and back twice, so after the eighth ply the start position has occurred
    // for the third time.
    const Lines repetition = {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"};
    // A stalemate in 19 plies.
    const Lines stalemate = {"e2e3", "a7a5", "d1h5", "a8a6", "h5a5", "h7h5", "h2h4", "a6h6", "a5c7", "f7f6",
                             "c7d7", "e8f7", "d7b7", "d8d3", "b7b8", "d3h7", "b8c8", "f7g6", "c8e6"};
    // The expected output is the echo of all 19 moves and then the result line.
    Lines stalemateOut = stalemate;
    stalemateOut.push_back("1/2-1/2 {Stalemate}");
    // Every move given after force is echoed, and the result line follows the move that ends the
    // game; "rEsUlT" shows that commands are matched without regard to case and that a result ends
    // the game, so e2e4 is legal again.
    return {
        {"start line only", {}, {}, {}},
        {"feature line",
         {},
         {"protover 2"},
         {"feature myname=\"Tolvar v1.09\" analyze=1 setboard=1 memory=1 ping=1 usermove=0 sigint=0 sigterm=0 reuse=1 "
          "time=1 smp=1 exclude=1 option=\"MultiPV -spin 1 1 64\" option=\"OwnBook -check 1\" "
          "option=\"BookFile -string book107\" option=\"Contempt -spin 75 -1000 1000\" "
          "option=\"UseNullMove -check 1\" option=\"UseFutility -check 1\" option=\"UseExtFutility -check 1\" "
          "option=\"UseLMR -check 1\" option=\"UsePVS -check 1\" option=\"Clear Hash -button\" done=1"}},
        {"ping", {}, {"ping 7"}, {"pong 7"}},
        {"new then go", {}, {"new", "go"}, {ANY_MOVE}},
        {"new then a move", {}, {"new", "e2e4"}, {"e2e4", ANY_MOVE}},
        {"force then go", {}, {"new", "force", "e2e4", "e7e5", "g1f3", "go"}, {"e2e4", "e7e5", "g1f3", ANY_MOVE}},
        {"fools mate",
         {},
         {"new", "force", "f2f3", "e7e5", "g2g4", "d8h4"},
         {"f2f3", "e7e5", "g2g4", "d8h4", "0-1 {Black mates}"}},
        {"scholars mate",
         {},
         {"new", "force", "e2e4", "e7e5", "f1c4", "b8c6", "d1h5", "g8f6", "h5f7"},
         {"e2e4", "e7e5", "f1c4", "b8c6", "d1h5", "g8f6", "h5f7", "1-0 {White mates}"}},
        {"stalemate", {}, concat({{"new", "force"}, stalemate}), stalemateOut},
        {"threefold repetition",
         {},
         concat({{"new", "force"}, repetition}),
         concat({repetition, {"1/2-1/2 {Draw by repetition}"}})},
        {"twofold is no repetition",
         {},
         {"new", "force", "g1f3", "g8f6", "f3g1", "f6g8"},
         {"g1f3", "g8f6", "f3g1", "f6g8"}},
        {"result line resets the board",
         {},
         {"new", "force", "e2e4", "rEsUlT 1-0 {White mates}", "e2e4"},
         {"e2e4", "e2e4"}},
        {"ics lines",
         {"-ics"},
         {"new", "result 1/2-1/2 {Draw}"},
         {"tellics resume", "tellics seek 1 1 r 1800-9999", "tellics seek 3 0 r 1800-9999",
          "tellics seek 5 0 r 1800-9999", "tellics say Thanks for playing with me! -Tolvar v1.09"}},
        {"no ics lines without ics", {}, {"new", "result 1-0"}, {}},
        {"undo",
         {},
         {"new", "force", "undo", "phash", "e2e4", "undo", "phash", "e2e4"},
         {startPawnHash(), "e2e4", startPawnHash(), "e2e4"}},
        {"silent commands",
         {},
         {"?",     "easy",   "hard",         "computer",         "xboard",       "accepted done",   "draw",
          "sd 5",  "random", "name Someone", "rating 2000 1800", "post",         "nopost",          "force",
          "white", "black",  "time 30000",   "otim 30000",       "level 40 5 0", "level 0 2:30 12", "level 0 0:10 0.1",
          "new"},
         {}},
        {"unknown lines and bad moves",
         {},
         {"abc", "e2e5", "e7e5", "e2e4q", "new x"},
         {"wrong move or unknown command: abc", "e2e5", "wrong move or unknown command: e2e5", "e7e5",
          "wrong move or unknown command: e7e5", "e2e4q", "wrong move or unknown command: e2e4q", "new x",
          "Error in fileInt! command: new x", "wrong move or unknown command: new x"}},
        {"could not parse",
         {},
         {"edit"},
         {"edit", "could not parse move: edit", "wrong move or unknown command: edit"}},
        {"bad file letter in third place", {}, {"e2x4"}, notAMove("e2x4")},
        // Lines that are no command and begin with no file letter are refused; the engine goes on.
        {"no file letter",
         {},
         {"options Hash=64", "E2E4", "st30", "setboard", "removeall"},
         concat({notAMove("options Hash=64"),
                 notAMove("E2E4"),
                 notAMove("st30"),
                 {"Error (invalid argument): setboard"},
                 notAMove("removeall")})},
        {"blank lines ignored", {}, {"", "   ", "\t"}, {}},
        {"invalid arguments",
         {},
         {"ping", "ping x", "time", "time 12a", "otim", "otim 999999999999", "level", "level 40 5",
          "level 40 5:", "level 40 5:x", "level x 5 0", "level 40 5 y", "level 40 5 0.x", "level 40 5 -0.5",
          "level 40 5 1.", "time 300000000"},
         {"Error (invalid argument): ping", "Error (invalid argument): ping x", "Error (invalid argument): time",
          "Error (invalid argument): time 12a", "Error (invalid argument): otim",
          "Error (invalid argument): otim 999999999999", "Error (invalid argument): level",
          "Error (invalid argument): level 40 5",
          "Error (invalid argument): level 40 5:", "Error (invalid argument): level 40 5:x",
          "Error (invalid argument): level x 5 0", "Error (invalid argument): level 40 5 y",
          "Error (invalid argument): level 40 5 0.x", "Error (invalid argument): level 40 5 -0.5",
          "Error (invalid argument): level 40 5 1.", "Error (invalid argument): time 300000000"}},
        {"castling as a king move",
         {},
         {"new", "force", "e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "g8f6", "e1g1"},
         {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "g8f6", "e1g1"}},
    };
}

// The commands that made the engine a complete protocol version 2 engine.
std::vector<Transcript> setUpTranscripts() {
    // 1 << 20 bytes, 1,048,576 of them; 'x' is not a file letter, so the whole line is refused as
    // notAMove.
    const std::string megabyteLine(1 << 20, 'x');
    // The K right is kept, so e1g1 is legal castling after setboard.
    const std::string rookEnding = "4k3/8/8/8/8/8/8/4K2R w K - 0 1";
    // Each is refused and leaves the game after e2e4 as it was.
    const Lines badFens = {
        "setboard 8/8/8/8/8/8/8/4K3 w - - 0 1",                                  // no black king
        "setboard 4k3/8/8/8/8/8/8/K3K3 w - - 0 1",                               // two white kings
        "setboard 4k3/4R3/8/8/8/8/8/4K3 w - - 0 1",                              // Black, not on move, in check
        "setboard 4k2P/8/8/8/8/8/8/4K3 w - - 0 1",                               // pawn on the last rank
        "setboard 4k3/8/8/8/8/8/8/p3K3 b - - 0 1",                               // pawn on the first rank
        "setboard 4k3/8/8/8/8/8/8/4K3 w K - 0 1",                                // castling without a rook
        "setboard 4k3/8/8/8/8/8/8/4K3 w - d6 0 1",                               // en passant without a pawn
        "setboard 4k3/8/8/3pP3/8/8/8/4K3 w - d3 0 1",                            // en passant on the wrong rank
        "setboard 4k3/8/8/8/8/8/8/4K3 w",                                        // too few fields
        "setboard 4k3/8/8/8/8/8/8/4K3 w - - 0",                                  // one counter only
        "setboard 4k3/8/8/8/8/8/8/4Kx2 w - - 0 1",                               // bad character
        "setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - zero 1",  // bad counter
    };
    // With a pawn on each side, so every take-back changes the pawn hash that phash prints.
    const std::string pawnEnding = "4k3/p7/8/8/8/8/P7/4K2R w K - 0 1";
    // From the set-up position the rook and king go back and forth twice, so the set-up position
    // occurs for the third time after the eighth ply.
    const Lines repetition = {"a1a2", "e8d8", "a2a1", "d8e8", "a1a2", "e8d8", "a2a1", "d8e8"};
    // In the fifty-move case a clock of 98 reaches 100 after two plies and a clock of 99 after
    // one; a setboard without counters is accepted; in analysis mode only a move and a set-up
    // produce output, and undo and remove change the board silently.
    return {
        {"setboard refusals keep the position",
         {},
         concat({{"new", "force", "e2e4"}, badFens, {"phash", "e7e5"}}),
         concat({{"e2e4"}, Lines(badFens.size(), ILLEGAL_POSITION), {pawnHashAfter({"e2e4"}), "e7e5"}})},
        {"setboard takes a position and its counters",
         {},
         {"new", "force", "setboard " + rookEnding, "e1g1", "phash", "setboard 4k3/8/8/8/8/8/8/4K2R w K -", "e1g1"},
         {"e1g1", pawnHashAfter({}, rookEnding), "e1g1"}},
        {"set-up half-move clock feeds the fifty-move rule",
         {},
         {"new", "force", "setboard 4k3/8/8/8/8/8/8/R3K3 w - - 98 60", "a1a2", "e8d8",
          "setboard 4k3/8/8/8/8/8/8/R3K3 w - - 99 60", "a1a2"},
         {"a1a2", "e8d8", "1/2-1/2 {Draw. 50-moves rule}", "a1a2", "1/2-1/2 {Draw. 50-moves rule}"}},
        {"set-up position starts the repetition history",
         {},
         concat({{"new", "force", "setboard 4k3/8/8/8/8/8/8/R3K3 w - - 0 1"}, repetition}),
         concat({repetition, {"1/2-1/2 {Draw by repetition}"}})},
        {"undo and remove stop at the set-up",
         {},
         {"new", "force", "setboard " + pawnEnding, "e1g1", "a7a6", "a2a3", "remove", "phash", "remove", "undo",
          "phash", "e1g1"},
         {"e1g1", "a7a6", "a2a3", pawnHashAfter({"e1g1"}, pawnEnding), pawnHashAfter({}, pawnEnding), "e1g1"}},
        {"remove takes back two plies",
         {},
         {"new", "force", "e2e4", "e7e5", "g1f3", "remove", "phash", "remove", "phash", "remove", "phash"},
         {"e2e4", "e7e5", "g1f3", pawnHashAfter({"e2e4"}), startPawnHash(), startPawnHash()}},
        {"bad arguments of the new commands",
         {},
         {"st", "st x", "st 0", "st -3", "st 3000000", "sd", "sd 0", "sd 4 5", "memory", "memory 0", "memory 2x",
          "st 5", "sd 3", "memory 16"},
         {"Error (invalid argument): st", "Error (invalid argument): st x", "Error (invalid argument): st 0",
          "Error (invalid argument): st -3", "Error (invalid argument): st 3000000", "Error (invalid argument): sd",
          "Error (invalid argument): sd 0", "Error (invalid argument): sd 4 5", "Error (invalid argument): memory",
          "Error (invalid argument): memory 0", "Error (invalid argument): memory 2x"}},
        {"cores sets the search threads",
         {},
         {"cores 0", "cores x", "cores", "cores 2", "new", "sd 4", "go", "cores 1", "new", "sd 4", "go"},
         {"Error (invalid argument): cores 0", "Error (invalid argument): cores x", "Error (invalid argument): cores",
          ANY_MOVE, ANY_MOVE}},
        {"hint from a short search", {}, {"new", "force", "e2e4", "hint"}, {"e2e4", "Hint: *"}},
        {"hint after the engine's move", {}, {"new", "st 1", "e2e4", "hint"}, {"e2e4", ANY_MOVE, "Hint: *"}},
        {"no book moves", {}, {"new", "bk"}, {"\tno book moves in this position", ""}},
        {"exit and dot outside analysis", {}, {"exit", "."}, {}},
        {"a line of a megabyte", {}, {megabyteLine}, notAMove(megabyteLine)},
        {"NUL and non-UTF-8 bytes",
         {},
         {"ping\0 1"s, "e2\0e4"s, "\xff\xfe\xfd", "e2e4\xff", "ping \xc3\xa9", "level 40 5\xff 0",
          "setboard \xff/8/8 w"},
         concat({notAMove("ping\0 1"s),
                 notAMove("e2\0e4"s),
                 {"wrong move or unknown command: \xff\xfe\xfd", "e2e4\xff", "wrong move or unknown command: e2e4\xff",
                  "Error (invalid argument): ping \xc3\xa9", "Error (invalid argument): level 40 5\xff 0",
                  ILLEGAL_POSITION}})},
        {"analysis follows the game and never moves",
         {},
         {"new", "post", "analyze", "e2e4", ".", "go", "setboard " + rookEnding, "e1g1", "undo", "remove", "exit",
          "phash"},
         {"e2e4", "stat01: *", "Error (command not legal now): go", "e1g1", pawnHashAfter({}, rookEnding)}},
    };
}

std::vector<Transcript> allTranscripts() {
    // The protocol version 2 cases are appended after the basic ones, so the order of the
    // instantiated tests is fixed.
    std::vector<Transcript> all = transcripts();
    for (const Transcript& t : setUpTranscripts()) all.push_back(t);
    return all;
}

// A trailing "*" matches any text that is at least one character long; for example "move *" (6
// characters) matches "move e2e4" (9 characters, the first 5 equal), but not "move " itself,
// because 5 is less than 6.
bool matches(const std::string& want, const std::string& got) {
    if (!want.empty() && want.back() == '*')
        return got.size() >= want.size() && got.compare(0, want.size() - 1, want, 0, want.size() - 1) == 0;
    // Without a star the match must be exact, and an empty expected line matches only an empty
    // line.
    return want == got;
}

// Empty fixture; every case supplies all of its data through GetParam.
class ProtocolTranscript : public ::testing::TestWithParam<Transcript> {};

TEST_P(ProtocolTranscript, OutputAndStillAlive) {
    const Transcript& t = GetParam();
    // Each case gets its own process and temporary folder, so no state carries over between cases.
    EngineProcess engine(t.args);
    EXPECT_EQ(SETTINGS_ERROR, engine.readLine().value_or("<none>"));
    EXPECT_EQ(START, engine.readLine().value_or("<none>"));
    engine.send(t.input);
    engine.send(SENTINEL);
    bool alive = false;
    // readUntil drops thinking lines, so only protocol answers are compared; the start lines were
    // read above and are not part of the expected list.
    Lines got = engine.readUntil(SENTINEL_REPLY, alive);
    EXPECT_TRUE(alive) << "no answer to the closing ping";
    // Sizes are compared first so the loop cannot index past either list; the first mismatch stops
    // the loop.
    bool same = got.size() == t.expected.size();
    for (size_t i = 0; same && i < got.size(); ++i) same = matches(t.expected[i], got[i]);
    EXPECT_TRUE(same) << "expected:\n  " << ::testing::PrintToString(t.expected) << "\ngot:\n  "
                      << ::testing::PrintToString(got);
    engine.send("quit");
    // A clean quit must give status 0; waitExit gives -1 when the process is still running after
    // 20 seconds or has ended by a signal.
    EXPECT_EQ(0, engine.waitExit());
}

// gtest accepts only letters, digits and underscores in parameter names, so for example "new then
// go" becomes "new_then_go".
INSTANTIATE_TEST_SUITE_P(Cases, ProtocolTranscript, ::testing::ValuesIn(allTranscripts()), [](const auto& paramInfo) {
    std::string name;
    // The cast to unsigned char keeps std::isalnum defined for bytes above 127.
    for (const char* p = paramInfo.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// Plays `moves` on a fresh board and tells whether `reply` is a legal move there.
bool isLegalReply(const Lines& moves, const std::string& reply) {
    // The board is rebuilt from the start for every call, so the result depends only on the moves
    // passed in.
    auto board = std::make_unique<Board>();
    int list[MAX_MOVES];
    // Matches by the coordinate text of each generated move, regenerating the list for the current
    // position on every call; NO_MOVE means no generated move has that text.
    auto find = [&](const std::string& text) {
        int n = board->generateMoves(list, MAX_MOVES);
        for (int i = 0; i < n; ++i)
            if (moveToCoordinates(list[i]) == text) return list[i];
        return NO_MOVE;
    };
    for (const std::string& m : moves) {
        Move move = find(m);
        // A played move that is not legal makes the whole answer false instead of the game going
        // on from a wrong position.
        if (move == NO_MOVE) return false;
        board->makeMove(move);
    }
    return find(reply) != NO_MOVE;
}

struct EngineMoveCase {
    Lines input;
    Lines played;  // the moves before the engine's reply
};

// Each case runs its own engine; the settings and start lines are not read first, but readUntil
// returns them too, and only the last line is checked.
TEST(EngineMoves, AreLegalInThePositionOnTheBoard) {
    const EngineMoveCase cases[] = {
        {{"new", "go"}, {}},
        {{"new", "e2e4"}, {"e2e4"}},
        {{"new", "force", "e2e4", "e7e5", "g1f3", "go"}, {"e2e4", "e7e5", "g1f3"}},
        {{"new", "white", "time 6000", "otim 6000", "e2e4"}, {"e2e4"}},
    };
    for (const EngineMoveCase& c : cases) {
        EngineProcess engine;
        engine.send(c.input);
        engine.send(SENTINEL);
        bool alive = false;
        Lines got = engine.readUntil(SENTINEL_REPLY, alive);
        ASSERT_TRUE(alive);
        ASSERT_FALSE(got.empty());
        const std::string& last = got.back();
        // rfind with a start position of 0 checks only whether the line begins with "move ".
        ASSERT_EQ(0u, last.rfind("move ", 0)) << last;
        // substr(5) removes "move " and leaves only the move text.
        EXPECT_TRUE(isLegalReply(c.played, last.substr(5))) << last;
    }
}

TEST(EngineMoves, EngineAndInterfaceAlternate) {
    // The engine plays Black: each interface move is answered once, and the answers fit the game.
    EngineProcess engine;
    // The two start lines are read here so that each round below sees only its echo and the
    // engine's move.
    ASSERT_EQ(SETTINGS_ERROR, engine.readLine().value_or(""));
    ASSERT_EQ(START, engine.readLine().value_or(""));
    // Lines{...} chooses the vector overload of send; a bare braced pair of string literals could
    // also be taken as the iterator-pair constructor of std::string.
    engine.send(Lines{"new", "e2e4"});
    Lines played = {"e2e4"};
    // The first round, "", sends nothing and only collects the engine's answer to e2e4.
    for (const char* white : {"", "d2d4", "g1f3"}) {
        if (*white != '\0') {
            // A White move that is legal whatever Black answered is not guaranteed; ask the board.
            if (!isLegalReply(played, white)) break;
            engine.send(white);
            played.push_back(white);
        }
        engine.send(SENTINEL);
        bool alive = false;
        Lines got = engine.readUntil(SENTINEL_REPLY, alive);
        ASSERT_TRUE(alive);
        // Exactly two lines: the echo of the last White move and the engine's reply; thinking
        // lines have already been dropped by readUntil.
        ASSERT_EQ(2u, got.size()) << ::testing::PrintToString(got);
        EXPECT_EQ(played.back(), got[0]);
        ASSERT_EQ(0u, got[1].rfind("move ", 0));
        std::string reply = got[1].substr(5);
        ASSERT_TRUE(isLegalReply(played, reply)) << reply;
        played.push_back(reply);
    }
}

TEST(CommandLine, ExitStatuses) {
    struct Case {
        Lines args;
        Lines input;
        bool closeInput;
        Lines expected;
        int status;
    };
    // Bad -makebook argument counts give status 1 after the settings line; unknown options give
    // status 2 and no output at all; end of input after ping gives the pong and then status 1.
    const Case cases[] = {
        {{"-makebook"}, {}, false, {SETTINGS_ERROR, "Wrong number of arguments for -makebook option"}, 1},
        {{"-makebook", "games.pgn"}, {}, false, {SETTINGS_ERROR, "Wrong number of arguments for -makebook option"}, 1},
        {{"-makebook", "a", "b", "c"},
         {},
         false,
         {SETTINGS_ERROR, "Wrong number of arguments for -makebook option"},
         1},
        {{}, {"quit"}, false, {SETTINGS_ERROR, START}, 0},
        // Options are compared exactly; anything unknown ends the program before the engine starts.
        {{"-ICS"}, {"new", "quit"}, false, {}, 2},
        {{"-ics", "extra"}, {"quit"}, false, {}, 2},
        {{"--versions"}, {"quit"}, false, {}, 2},
        {{}, {"ping 1"}, true, {SETTINGS_ERROR, START, "pong 1"}, 1},
    };
    for (const Case& c : cases) {
        EngineProcess engine(c.args);
        engine.send(c.input);
        // Closing the engine's standard input is what it sees as end of input.
        if (c.closeInput) engine.closeInput();
        // readToEnd returns once the engine has closed its output, which normally means it has
        // exited, so waitExit then returns at once.
        EXPECT_EQ(c.expected, engine.readToEnd()) << ::testing::PrintToString(c.args);
        EXPECT_EQ(c.status, engine.waitExit()) << ::testing::PrintToString(c.args);
    }
}

// Help and version are answered before the engine exists: no settings message, no book message.
TEST(CommandLine, HelpVersionAndUnknownOptions) {
    // A null inOutput means standard output must be empty; an empty inErrors means standard error
    // must be empty.
    const struct {
        Lines args;
        const char* inOutput;
        const char* inErrors;
        int status;
    } cases[] = {
        {{"--help"}, "Usage: wbtolvar [-ics | -makebook GAMES BOOK | bench [DEPTH] | --help | --version]", "", 0},
        {{"bench", "0"}, nullptr, "wbtolvar: bench takes a depth from 1 to 79\n", 2},
        {{"-h"}, "bookFile=", "", 0},
        {{"--version"}, "WBTolvar (Tolvar v1.09)", "", 0},
        {{"--bogus"}, nullptr, "wbtolvar: unknown option '--bogus' (wbtolvar --help lists the options)\n", 2},
        {{"--help", "x"}, nullptr, "unknown option '--help'", 2},
    };
    for (const auto& c : cases) {
        EngineProcess engine(c.args);
        // No input is sent and standard input stays open, so each case must end by itself; if one
        // waits for input, this read only returns after its timeout.
        const Lines out = engine.readToEnd();
        EXPECT_EQ(c.status, engine.waitExit()) << ::testing::PrintToString(c.args);
        std::string joined;
        for (const std::string& line : out) joined += line + "\n";
        if (c.inOutput == nullptr) {
            EXPECT_EQ(joined, "") << ::testing::PrintToString(c.args);
        } else {
            EXPECT_NE(joined.find(c.inOutput), std::string::npos) << joined;
        }
        // Standard error goes to stderr.txt in the engine's working folder, which errorOutput
        // reads back.
        const std::string errors = engine.errorOutput();
        if (*c.inErrors == '\0') {
            EXPECT_EQ(errors, "") << ::testing::PrintToString(c.args);
        } else {
            EXPECT_NE(errors.find(c.inErrors), std::string::npos) << errors;
        }
    }
}

// As testing frameworks run it: the signature tolvar-tool's bench gives, on a last line "N nodes M nps".
TEST(CommandLine, BenchEndsWithNodesAndSpeed) {
    // The signature file holds four words: a word, the depth, a word and the expected node count;
    // the two words are read into word and ignored.
    std::ifstream file(std::string(TOLVAR_SOURCE_DIR) + "/tests/search/bench_signature.txt");
    int depth = 0;
    long long expected = 0;
    std::string word;
    ASSERT_TRUE(file >> word >> depth >> word >> expected);
    // The same depth as the signature, so the node count of the engine's own bench must equal the
    // stored one.
    EngineProcess engine({"bench", std::to_string(depth)});
    const Lines out = engine.readToEnd();
    EXPECT_EQ(0, engine.waitExit());
    // The bench output must be exactly 31 lines, the last one the summary.
    ASSERT_EQ(out.size(), 31u);
    long long nodes = 0, nps = 0;
    int used = 0;
    // %n is not counted in sscanf's return value, so 2 means both numbers were read; used records
    // how far the format matched.
    ASSERT_EQ(std::sscanf(out.back().c_str(), "%lld nodes %lld nps%n", &nodes, &nps, &used), 2) << out.back();
    // used equal to the line length means nothing follows "nps".
    EXPECT_EQ(static_cast<size_t>(used), out.back().size());
    EXPECT_EQ(nodes, expected);
}

TEST(CommandLine, MakebookRunsTheBookBuilderInsteadOfTheCommandLoop) {
    // The game file does not exist; the test checks only which program part runs, not whether a
    // book is built.
    EngineProcess engine({"-makebook", "missing.pgn", "newbook"});
    engine.closeInput();
    Lines got = engine.readToEnd();
    // Any status from a normal exit passes; -1 (still running after the timeout, or ended by a
    // signal) fails.
    EXPECT_GE(engine.waitExit(), 0);
    EXPECT_NE(got.end(), std::find(got.begin(), got.end(), "Book builder for Tolvar."));
    EXPECT_EQ(got.end(), std::find(got.begin(), got.end(), START));
}

// Closing standard input at once must end the engine with status 1 and the words "end of input" on
// standard error.
TEST(CommandLine, EndOfInputLeavesATrace) {
    EngineProcess engine;
    engine.closeInput();
    engine.readToEnd();
    EXPECT_EQ(1, engine.waitExit());
    EXPECT_NE(std::string::npos, engine.errorOutput().find("end of input"));
}

// Timed conversations: the engine reads the interface while it searches.
namespace timed {

using Clock = std::chrono::steady_clock;

// Whole milliseconds elapsed since start, on the steady clock so that clock changes cannot affect
// the timing checks.
long long msSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Reads lines until one satisfies `want`; the lines before it, thinking lines included, go to `skipped`.
std::optional<std::string> readFor(EngineProcess& engine, const std::function<bool(const std::string&)>& want,
                                   Lines* skipped = nullptr, int timeoutMs = EngineProcess::READ_TIMEOUT_MS) {
    // One deadline for the whole call, so timeoutMs bounds the total wait, not the wait for each
    // line.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return std::nullopt;
        // Each read gets only the time still left before the deadline.
        std::optional<std::string> line = engine.readLine(static_cast<int>(left));
        // Returns nullopt at end of output or timeout, otherwise the first line that matches; the
        // matching line is not added to skipped.
        if (!line || want(*line)) return line;
        if (skipped != nullptr) skipped->push_back(*line);
    }
}

bool isMove(const std::string& line) { return line.rfind("move ", 0) == 0; }
// The lambda holds its own copy of text, so it stays valid after the caller's string is gone.
auto equals(const std::string& text) {
    return [text](const std::string& line) { return line == text; };
}
// Thinking lines begin with the depth; the prefix "2 " excludes depths 20 to 29, and a depth-2
// line marks a search that has started again.
bool isDepthTwoLine(const std::string& line) { return EngineProcess::isThinkingLine(line) && line.rfind("2 ", 0) == 0; }

// A failing ASSERT here returns only from this helper; the calling test goes on running.
void started(EngineProcess& engine) {
    ASSERT_EQ(SETTINGS_ERROR, engine.readLine().value_or(""));
    ASSERT_EQ(START, engine.readLine().value_or(""));
}

TEST(WhileThinking, QuestionMarkMovesAtOnceAndPingWaitsForTheMove) {
    EngineProcess engine;
    started(engine);
    // st 60 gives the search a full minute, so a move within 3 seconds can only come from the "?"
    // command.
    engine.send(Lines{"new", "nopost", "st 60", "e2e4"});
    ASSERT_EQ("e2e4", engine.readLine().value_or(""));
    // The pause lets the search get under way before it is interrupted.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Clock::time_point asked = Clock::now();
    // ping is sent before "?", yet the move must arrive before the pong.
    engine.send(Lines{"ping 5", "?"});
    const std::optional<std::string> move = engine.readLine();
    ASSERT_TRUE(move && isMove(*move)) << move.value_or("<none>");
    // A 3-second bound is far below the 60 seconds of st, yet leaves room for a slow machine.
    EXPECT_LT(msSince(asked), 3000);
    EXPECT_TRUE(isLegalReply({"e2e4"}, move->substr(5))) << *move;
    // The pong comes after the move, so the ping was answered only once the search had ended.
    EXPECT_EQ("pong 5", engine.readLine().value_or(""));
}

TEST(WhileThinking, NewAndForceAbandonTheSearchWithoutAMove) {
    // Both commands are checked the same way, each with its own engine.
    for (const char* stop : {"new", "force"}) {
        EngineProcess engine;
        started(engine);
        engine.send(Lines{"new", "nopost", "st 60", "e2e4"});
        ASSERT_EQ("e2e4", engine.readLine().value_or(""));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        engine.send(Lines{stop, "ping 6"});
        // With nopost there are no thinking lines, so the pong must be the very next line: no move
        // was printed, and it came within 3 seconds.
        EXPECT_EQ("pong 6", engine.readLine(3000).value_or("<none>")) << stop;
        engine.send("quit");
        EXPECT_EQ(0, engine.waitExit()) << stop;
    }
}

TEST(FixedLimits, StAndSdBoundTheMoveTime) {
    struct Case {
        Lines limits;
        long long minMs, maxMs;
    };
    // The upper bounds add 1000 ms of room; for example "st 2" must take between 1300 and 3000 ms.
    const Case cases[] = {
        // At most the time (the room above it is for a busy machine), at least most of it.
        {{"st 1"}, 500, 1000 + 1000},
        {{"st 2"}, 1300, 2000 + 1000},
        {{"sd 2", "st 60"}, 0, 2000},        // the depth cap ends the search long before the time
        {{"st 1", "level 0 1 0"}, 0, 1000},  // "level" ends "st": with no clock the move comes at once
    };
    for (const Case& c : cases) {
        EngineProcess engine;
        started(engine);
        engine.send(Lines{"new", "nopost"});
        engine.send(c.limits);
        // Timing starts just before the move that sets off the engine's search.
        const Clock::time_point sent = Clock::now();
        engine.send("e2e4");
        // readFor skips the echo of e2e4 and waits for the move line.
        const std::optional<std::string> move = readFor(engine, isMove);
        const long long took = msSince(sent);
        ASSERT_TRUE(move) << ::testing::PrintToString(c.limits);
        EXPECT_GE(took, c.minMs) << ::testing::PrintToString(c.limits);
        EXPECT_LE(took, c.maxMs) << ::testing::PrintToString(c.limits);
    }
}

TEST(Analysis, FollowsTheGameAnswersAtOnceAndNeverMoves) {
    EngineProcess engine;
    started(engine);
    engine.send(Lines{"new", "nopost", "force", "analyze"});
    Lines seen;
    // The first thinking line shows that the analysis search is running before the ping is sent.
    ASSERT_TRUE(readFor(engine, EngineProcess::isThinkingLine, &seen)) << "analysis prints thinking lines";
    // Answered while the search goes on.
    Clock::time_point asked = Clock::now();
    engine.send(Lines{"ping 7", "."});
    ASSERT_TRUE(readFor(engine, equals("pong 7"), &seen));
    // The first line that is not a thinking line after the pong must be the status line asked for
    // by ".".
    const std::optional<std::string> status = readFor(
        engine, [](const std::string& l) { return !EngineProcess::isThinkingLine(l); }, &seen);
    // The time is measured from sending the ping, so both answers had to come while the search
    // ran.
    EXPECT_LT(msSince(asked), 2000);
    ASSERT_TRUE(status);
    // Six fields: time, nodes, depth, moves left, total moves and the current move, at most 15
    // characters long.
    int time = -1, nodes = -1, depth = -1, left = -1, total = -1;
    char move[16] = "";
    EXPECT_EQ(6,
              std::sscanf(status->c_str(), "stat01: %d %d %d %d %d %15s", &time, &nodes, &depth, &left, &total, move))
        << *status;
    // The start position has 20 legal moves.
    EXPECT_EQ(20, total) << *status;
    // A move, a set-up and a take-back each start the search again from depth 2.
    for (const char* change : {"e2e4", "setboard 4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", "undo"}) {
        // The pause lets the search pass depth 2, so a new depth-2 line can only come from a
        // restart.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        engine.send(change);
        ASSERT_TRUE(readFor(engine, isDepthTwoLine, &seen)) << change;
    }
    engine.send(Lines{"exit", "ping 8"});
    ASSERT_TRUE(readFor(engine, equals("pong 8"), &seen));
    // Out of analysis: silence.
    EXPECT_FALSE(engine.readLine(500)) << "output after exit";
    // No line seen during analysis may be a move line.
    for (const std::string& line : seen) EXPECT_FALSE(isMove(line)) << line;
    engine.send("quit");
    EXPECT_EQ(0, engine.waitExit());
}

// The legal moves of the game so far, as coordinates.
Lines legalMoves(const Lines& played) {
    auto board = std::make_unique<Board>();
    // Every move passed here is legal, so parseCoordinates always finds it.
    for (const std::string& m : played) board->makeMove(parseCoordinates(*board, m));
    int list[MAX_MOVES];
    const int n = board->generateMoves(list, MAX_MOVES);
    Lines texts;
    for (int i = 0; i < n; ++i) texts.push_back(moveToCoordinates(list[i]));
    return texts;
}

TEST(Pondering, HitGoesOnMissSearchesAgainEasyStops) {
    EngineProcess engine;
    started(engine);
    // "hard" turns pondering on; xboard clock values are in centiseconds, so 6000 is one minute
    // for each side.
    engine.send(Lines{"new", "post", "hard", "level 0 1 0", "time 6000", "otim 6000", "e2e4"});
    Lines played = {"e2e4"};
    // Two rounds: the first plays the expected reply (a hit), the second another move (a miss).
    for (bool hit : {true, false}) {
        const std::optional<std::string> move = readFor(engine, isMove);
        ASSERT_TRUE(move);
        ASSERT_TRUE(isLegalReply(played, move->substr(5))) << *move;
        played.push_back(move->substr(5));
        // Thinking lines go on while the opponent is to move.
        ASSERT_TRUE(readFor(engine, EngineProcess::isThinkingLine, nullptr, 3000)) << "no pondering";
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        // While pondering, hint answers with the move that the engine expects from the opponent.
        engine.send("hint");
        const std::optional<std::string> hint =
            readFor(engine, [](const std::string& l) { return l.rfind("Hint: ", 0) == 0; });
        ASSERT_TRUE(hint);
        const std::string expected = hint->substr(6);
        ASSERT_TRUE(isLegalReply(played, expected)) << *hint;
        std::string reply = expected;
        // On a miss, the reply becomes the last generated move that differs from the hint and
        // contains no 'O'.
        if (!hit)
            for (const std::string& other : legalMoves(played))
                if (other != expected && other.find('O') == std::string::npos) reply = other;
        // Guards the choice: the reply equals the hint exactly when this round is a hit.
        ASSERT_NE(hit, reply != expected);
        engine.send(Lines{"time 5000", "otim 5000", reply});
        played.push_back(reply);
        // Waiting for the echo of the reply separates the thinking lines before it from those
        // after it.
        ASSERT_TRUE(readFor(engine, equals(reply)));
        // A hit goes on with the search it had; a miss starts a new one.
        Lines between;
        const std::optional<std::string> answer = readFor(engine, isMove, &between);
        ASSERT_TRUE(answer);
        // A depth-2 line between the reply and the answer means the search began again; a hit must
        // show none, a miss at least one.
        const bool restarted = std::any_of(between.begin(), between.end(), isDepthTwoLine);
        EXPECT_EQ(!hit, restarted) << (hit ? "hit" : "miss") << ::testing::PrintToString(between);
        ASSERT_TRUE(isLegalReply(played, answer->substr(5))) << *answer;
        played.push_back(answer->substr(5));
        // The ping waits until the engine has printed everything that belongs to this round.
        engine.send(Lines{"ping 1"});
        ASSERT_TRUE(readFor(engine, equals("pong 1")));
        // After a hit the interface plays the first legal move, so the next round starts with
        // another engine move; after the miss the engine is left pondering.
        if (hit) {
            engine.send(Lines{"time 4000", "otim 4000", legalMoves(played).front()});
            played.push_back(legalMoves(played).front());
        }
    }
    // "easy" stops the pondering at once: nothing more is printed.
    readFor(engine, EngineProcess::isThinkingLine, nullptr, 3000);
    // The ping after easy shows the engine read it; nothing may follow within 500 ms.
    engine.send(Lines{"easy", "ping 2"});
    ASSERT_TRUE(readFor(engine, equals("pong 2")));
    EXPECT_FALSE(engine.readLine(500)) << "thinking after easy";
    engine.send("quit");
    EXPECT_EQ(0, engine.waitExit());
}

TEST(Background, QuitAndEndOfInputEndASearchingEngine) {
    struct Case {
        Lines input;
        bool closeInput;
        int status;
        bool moves;  // an engine move comes before the end
    };
    // Ending by quit gives status 0 and end of input gives 1; only an engine whose own move search
    // is running plays a move before ending.
    const Case cases[] = {
        {{"analyze", "quit"}, false, 0, false},
        {{"analyze"}, true, 1, false},
        {{"new", "hard", "time 6000", "otim 6000", "e2e4", "quit"}, false, 0, false},
        {{"new", "hard", "time 6000", "otim 6000", "e2e4"}, true, 1, true},
        // The engine's own search of ten minutes, by the clock or fixed: it plays what it has found and ends.
        {{"new", "level 0 600 0", "time 3600000", "otim 3600000", "go"}, true, 1, true},
        {{"new", "st 600", "e2e4"}, true, 1, true},
    };
    for (const Case& c : cases) {
        EngineProcess engine;
        engine.send(c.input);
        if (c.closeInput) {
            // The pause gives the search time to start before input is closed.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            engine.closeInput();
        }
        const Lines out = engine.readToEnd();
        // A 5-second limit, shorter than the ten minutes of the longer searches, so they must be
        // cut short.
        EXPECT_EQ(c.status, engine.waitExit(5000)) << ::testing::PrintToString(c.input);
        // any_of over every output line: a move line must appear exactly when the case expects
        // one.
        EXPECT_EQ(c.moves, std::any_of(out.begin(), out.end(), isMove)) << ::testing::PrintToString(c.input);
    }
}

// Signs that the process crashed rather than ended.
bool showsACrash(const std::string& errors) {
    // Any of these texts on standard error counts as a crash.
    for (const char* sign :
         {"terminate called", "Sanitizer", "runtime error", "Segmentation", "Aborted", "core dumped"})
        if (errors.find(sign) != std::string::npos) return true;
    return false;
}

// The interface stops reading while the engine prints its thinking: the failed write stops the search and ends
// the engine without a crash report, in both protocols. The xboard engine ends by itself; the UCI engine, whose
// command thread waits in its read, ends at the next line.
TEST(InterfaceGone, ClosedOutputEndsTheEngineQuietly) {
    const struct {
        Lines input;
        bool uci;
        bool afterMove;  // the thinking that counts is the ponder search's, after the engine's move
        int status;
    } cases[] = {
        {{"post", "analyze"}, false, false, 1},
        {{"new", "post", "st 600", "go"}, false, false, 1},
        {{"new", "hard", "post", "time 300", "otim 60000", "e2e4"}, false, true, 1},
        {{"uci", "go infinite"}, true, false, 0},
        {{"uci", "go wtime 600000 btime 600000"}, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.input));
        EngineProcess engine;
        engine.send(c.input);
        // UCI thinking lines begin with "info depth "; xboard lines are recognised by
        // isThinkingLine.
        const auto thinking = [&c](const std::string& line) {
            return c.uci ? line.rfind("info depth ", 0) == 0 : EngineProcess::isThinkingLine(line);
        };
        // In this case the thinking of interest comes from the ponder search, so the engine's move
        // is read first.
        if (c.afterMove) {
            ASSERT_TRUE(readFor(engine, isMove));
        }
        ASSERT_TRUE(readFor(engine, thinking));
        // After this close the engine's next write finds a broken pipe; waitExit gives -1 for an
        // end by a signal, so the expected status also shows that the broken pipe did not kill the
        // engine.
        engine.closeOutput();
        if (c.uci) engine.send("isready");
        // waitExit uses the 20-second default limit.
        EXPECT_EQ(c.status, engine.waitExit());
        const std::string errors = engine.errorOutput();
        EXPECT_FALSE(showsACrash(errors)) << errors;
        // Only the xboard engine has to name the closed output on standard error.
        if (!c.uci) {
            EXPECT_NE(errors.find("WBTolvar: command loop ended: output closed"), std::string::npos) << errors;
        }
    }
}

}  // namespace timed

}  // namespace

namespace {
namespace timed {
TEST(Threads, XboardGamesAnalysisAndHintsWithCores) {
    // xboard sends "cores" before a game: with helpers the engine plays, ponders, hints and analyses as with one
    // thread, and ends cleanly (under ThreadSanitizer a race would end it with another status).
    for (const char* cores : {"cores 2", "cores 4"}) {
        EngineProcess engine;
        started(engine);
        // cores comes first, so every search of the game, pondering included, runs with the helper
        // threads.
        engine.send(Lines{cores, "new", "post", "hard", "level 0 1 0", "time 6000", "otim 6000", "e2e4"});
        Lines played = {"e2e4"};
        // Three rounds: a ponder hit in the first, and in the next two the first legal move, which
        // may or may not be the hint.
        for (int round = 0; round < 3; round++) {
            const std::optional<std::string> move = readFor(engine, isMove);
            ASSERT_TRUE(move) << cores;
            ASSERT_TRUE(isLegalReply(played, move->substr(5))) << cores << ": " << *move;
            played.push_back(move->substr(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            engine.send("hint");
            const std::optional<std::string> hint =
                readFor(engine, [](const std::string& l) { return l.rfind("Hint: ", 0) == 0; });
            ASSERT_TRUE(hint) << cores;
            // The expected reply (a ponder hit) in the first round, another move after it.
            std::string reply = hint->substr(6);
            // From the second round on, the first generated legal move replaces the hint.
            if (round > 0) reply = legalMoves(played).front();
            engine.send(Lines{"time 5000", "otim 5000", reply});
            played.push_back(reply);
        }
        // The engine must still answer the last reply of the third round.
        ASSERT_TRUE(readFor(engine, isMove)) << cores;
        // Analysis is entered after force, and "." asks for a status line, so the helpers are also
        // tried under analysis.
        engine.send(Lines{"force", "analyze", "."});
        ASSERT_TRUE(readFor(engine, [](const std::string& l) { return l.rfind("stat01: ", 0) == 0; })) << cores;
        engine.send(Lines{"exit", "ping 3"});
        ASSERT_TRUE(readFor(engine, equals("pong 3"))) << cores;
        engine.send("quit");
        EXPECT_EQ(0, engine.waitExit()) << cores;
    }
}
}  // namespace timed
}  // namespace

namespace {
namespace timed {
// A thinking line whose variation begins with `move` (in the thinking lines' own move text).
auto firstMoveIs(const std::string& move) {
    // A thinking line has depth, score, time and nodes before its moves, so w[4] is the first
    // move; a shorter line leaves w[4] empty and cannot match.
    return [move](const std::string& line) {
        std::istringstream in(line);
        std::string w[5];
        for (std::string& x : w) in >> x;
        return EngineProcess::isThinkingLine(line) && w[4] == move;
    };
}

TEST(Analysis, ExcludeLeavesMovesOutIncludeBringsThemBackAndMultiPVShowsLines) {
    EngineProcess engine;
    started(engine);
    // A queen for the taking: every line begins with the capture, unless it is excluded.
    engine.send(Lines{"new", "force", "setboard 4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1", "post", "analyze"});
    // Waiting first for a line that begins with the capture shows that the analysis has reached it
    // before it is excluded.
    ASSERT_TRUE(readFor(engine, firstMoveIs("Rd2xd5")));
    // The unknown move z9z9 is refused, and that refusal marks a point after both exclude commands
    // were handled.
    engine.send(Lines{"exclude d2d5", "exclude z9z9", "ping 1"});
    Lines seen;
    ASSERT_TRUE(readFor(engine, equals("pong 1"), &seen));
    // The pause and a second ping give the restarted search time to print lines after the
    // exclusion.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    engine.send("ping 2");
    ASSERT_TRUE(readFor(engine, equals("pong 2"), &seen));
    // The analysis restarts after each line; the refused one is the last. Its depth-2 line may come before or
    // after "pong 1"; from it on, no line begins with the excluded move.
    const auto refused = std::find(seen.begin(), seen.end(), "Error (invalid argument): exclude z9z9");
    ASSERT_NE(refused, seen.end());
    // From the first depth-2 line after the refusal on, none of the lines seen may begin with the
    // excluded capture.
    const auto restart = std::find_if(refused, seen.end(), isDepthTwoLine);
    ASSERT_NE(restart, seen.end());
    for (auto it = restart; it != seen.end(); ++it) EXPECT_FALSE(firstMoveIs("Rd2xd5")(*it)) << *it;
    // include all must bring the capture back as a first move.
    engine.send("include all");
    ASSERT_TRUE(readFor(engine, firstMoveIs("Rd2xd5")));

    // Three lines a depth, each its own thinking line with another first move.
    engine.send(Lines{"option MultiPV=4x", "option MultiPV=3", "ping 3"});
    ASSERT_TRUE(readFor(engine, equals("Error (invalid argument): option MultiPV=4x")));
    ASSERT_TRUE(readFor(engine, equals("pong 3")));
    std::map<std::string, std::set<std::string>> firstMoves;  // depth -> first moves
    // At most 200 thinking lines are read; the loop ends early once depth 4 has three different
    // first moves.
    for (int n = 0; n < 200; n++) {
        const std::optional<std::string> line = readFor(engine, EngineProcess::isThinkingLine);
        ASSERT_TRUE(line);
        std::istringstream in(*line);
        std::string depth, score, time, nodes, first;
        in >> depth >> score >> time >> nodes >> first;
        // Lines containing "   (" are skipped, so only the per-line output counts toward the
        // three.
        if (line->find("   (") != std::string::npos) continue;  // a new best move, not a line
        firstMoves[depth].insert(first);
        // count is checked first, so indexing the map does not add a depth-4 entry too early.
        if (firstMoves.count("4") && firstMoves["4"].size() == 3) break;
    }
    EXPECT_EQ(firstMoves["4"].size(), 3u);
    engine.send(Lines{"exit", "quit"});
    EXPECT_EQ(0, engine.waitExit());
}

// The depth-4 analysis line (its time left out) after the option lines, in a position the knights have repeated
// twice: Nf6-g8 repeats it a third time, a draw.
std::string analysedLine(const std::optional<std::string>& settingsFile, const Lines& optionLines,
                         Lines* answers = nullptr) {
    // Each call starts its own engine, so options given in one call cannot affect another.
    EngineProcess engine({}, settingsFile);
    // protover 2 and post come before the options, so the option commands and thinking lines are
    // accepted.
    engine.send(Lines{"xboard", "protover 2", "post"});
    engine.send(optionLines);
    // After f3g1 the repeated position is on the board a second time with Black to move; sd 4
    // limits the analysis to depth 4.
    engine.send(Lines{"new", "force", "g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "sd 4", "analyze"});
    const auto depthFour = [](const std::string& l) {
        return EngineProcess::isThinkingLine(l) && l.rfind("4 ", 0) == 0;
    };
    const std::optional<std::string> line = readFor(engine, depthFour, answers);
    engine.send(Lines{"exit", "quit"});
    if (!line) return "<none>";
    std::istringstream in(*line);
    std::string depth, score, time, rest;
    in >> depth >> score >> time;
    std::getline(in, rest);
    // For example "4 300 ..." for a line with depth 4 and score 300.
    return depth + " " + score + rest;
}

TEST(Options, EngineSettingsOptionsChangeTheRunningEngineAndBadOnesChangeNothing) {
    // The baseline: no settings file and no options.
    const std::string defaults = analysedLine(std::nullopt, {});
    // A draw worth three pawns to the engine: it takes the repetition.
    EXPECT_EQ(analysedLine(std::nullopt, {"option Contempt=-300"}).rfind("4 300 ", 0), 0u);

    // A search switch does what its settings key does, and the search differs without it.
    const std::string withoutNullMove = analysedLine(std::string("useNullMove=false\n"), {});
    // Turning null move off in the settings file and by option must give the same depth-4 line.
    EXPECT_EQ(withoutNullMove, analysedLine(std::nullopt, {"option UseNullMove=0"}));
    // The two results must also differ from the baseline, otherwise the first comparison would
    // show nothing.
    EXPECT_NE(withoutNullMove, defaults);

    Lines answers;
    const Lines refused = {"option Contempt=5000", "option Contempt=", "option UseLMR=yes",           "option Hash=64",
                           "option Clear Hash=1",  "option MultiPV=0", "option BookFile=no-such-book"};
    // Every refused option leaves the analysis exactly as with no options, and their answers are
    // collected in answers.
    EXPECT_EQ(defaults, analysedLine(std::nullopt, refused, &answers));
    const Lines errors = {"Error (invalid argument): option Contempt=5000",
                          "Error (invalid argument): option Contempt=",
                          "Error (invalid argument): option UseLMR=yes",
                          "Error (unknown option): option Hash=64",
                          "Error (invalid argument): option Clear Hash=1",
                          "Error (invalid argument): option MultiPV=0",
                          "Error (no book no-such-book): option BookFile=no-such-book"};
    // Each refusal must appear somewhere among the lines read before the depth-4 line, in any
    // order.
    for (const std::string& error : errors)
        EXPECT_NE(std::find(answers.begin(), answers.end(), error), answers.end()) << error;
}
}  // namespace timed
}  // namespace
