// The engine binary driven through its standard input and output, as an interface drives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "EngineProcess.h"
#include "board/Board.h"
#include "board/MoveText.h"

namespace {

using Lines = std::vector<std::string>;

const char* const SETTINGS_ERROR = "Error in settings file. Please correct or delete file to use standard values.";
const char* const START = "Tolvar v1.09 started succesfully";
const char* const SENTINEL = "ping 424242";
const char* const SENTINEL_REPLY = "pong 424242";
// Stands for any "move ..." line in an expected transcript; legality is checked separately.
const char* const ANY_MOVE = "move *";

std::string startPawnHash() {
    auto board = std::make_unique<Board>();
    return "pawnhash=" + std::to_string(static_cast<int64_t>(board->currentPawnKey()));
}

// Echo, fileInt complaint and refusal of a line that is no command and does not begin with a file letter.
Lines notAMove(const std::string& line) {
    return {line, "Error in fileInt! command: " + line, "wrong move or unknown command: " + line};
}

Lines concat(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct Transcript {
    const char* name;
    Lines args;
    Lines input;
    Lines expected;  // after the settings error line and the start line
};

std::vector<Transcript> transcripts() {
    const Lines repetition = {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"};
    // A stalemate in 19 plies.
    const Lines stalemate = {"e2e3", "a7a5", "d1h5", "a8a6", "h5a5", "h7h5", "h2h4", "a6h6", "a5c7", "f7f6",
                             "c7d7", "e8f7", "d7b7", "d8d3", "b7b8", "d3h7", "b8c8", "f7g6", "c8e6"};
    Lines stalemateOut = stalemate;
    stalemateOut.push_back("1/2-1/2 {Stalemate}");
    return {
        {"start line only", {}, {}, {}},
        {"feature line", {}, {"protover 2"},
         {"feature myname=\"Tolvar v1.09\" analyze=0 ping=1 usermove=0 sigint=0 sigterm=0 reuse=1 time=1 done=1"}},
        {"ping", {}, {"ping 7"}, {"pong 7"}},
        {"new then go", {}, {"new", "go"}, {ANY_MOVE}},
        {"new then a move", {}, {"new", "e2e4"}, {"e2e4", ANY_MOVE}},
        {"force then go", {}, {"new", "force", "e2e4", "e7e5", "g1f3", "go"}, {"e2e4", "e7e5", "g1f3", ANY_MOVE}},
        {"fools mate", {}, {"new", "force", "f2f3", "e7e5", "g2g4", "d8h4"},
         {"f2f3", "e7e5", "g2g4", "d8h4", "0-1 {Black mates}"}},
        {"scholars mate", {}, {"new", "force", "e2e4", "e7e5", "f1c4", "b8c6", "d1h5", "g8f6", "h5f7"},
         {"e2e4", "e7e5", "f1c4", "b8c6", "d1h5", "g8f6", "h5f7", "1-0 {White mates}"}},
        {"stalemate", {}, concat({{"new", "force"}, stalemate}), stalemateOut},
        {"threefold repetition", {}, concat({{"new", "force"}, repetition}),
         concat({repetition, {"1/2-1/2 {Draw by repetition}"}})},
        {"twofold is no repetition", {}, {"new", "force", "g1f3", "g8f6", "f3g1", "f6g8"},
         {"g1f3", "g8f6", "f3g1", "f6g8"}},
        {"result line resets the board", {}, {"new", "force", "e2e4", "rEsUlT 1-0 {White mates}", "e2e4"},
         {"e2e4", "e2e4"}},
        {"ics lines", {"-ics"}, {"new", "result 1/2-1/2 {Draw}"},
         {"tellics resume", "tellics seek 1 1 r 1800-9999", "tellics seek 3 0 r 1800-9999",
          "tellics seek 5 0 r 1800-9999", "tellics say Thanks for playing with me! -Tolvar v1.09"}},
        {"no ics lines without ics", {}, {"new", "result 1-0"}, {}},
        {"undo", {}, {"new", "force", "undo", "phash", "e2e4", "undo", "phash", "e2e4"},
         {startPawnHash(), "e2e4", startPawnHash(), "e2e4"}},
        {"silent commands", {},
         {"?", "easy", "hard", "computer", "xboard", "accepted done", "draw", "sd 5", "random", "name Someone",
          "rating 2000 1800", "post", "nopost", "force", "white", "black", "time 30000", "otim 30000",
          "level 40 5 0", "level 0 2:30 12", "new"},
         {}},
        {"unknown lines and bad moves", {}, {"abc", "e2e5", "e7e5", "e2e4q", "new x"},
         {"wrong move or unknown command: abc", "e2e5", "wrong move or unknown command: e2e5", "e7e5",
          "wrong move or unknown command: e7e5", "e2e4q", "wrong move or unknown command: e2e4q", "new x",
          "Error in fileInt! command: new x", "wrong move or unknown command: new x"}},
        {"could not parse", {}, {"edit"}, {"edit", "could not parse move: edit", "wrong move or unknown command: edit"}},
        {"bad file letter in third place", {}, {"e2x4"}, notAMove("e2x4")},
        // Lines that are no command and begin with no file letter are refused; the engine goes on.
        {"no file letter", {},
         {"st 30", "remove", "setboard 8/8/8/8/8/8/8/K6k w - - 0 1", "memory 64", "option Hash=64", "E2E4"},
         concat({notAMove("st 30"), notAMove("remove"), notAMove("setboard 8/8/8/8/8/8/8/K6k w - - 0 1"),
                 notAMove("memory 64"), notAMove("option Hash=64"), notAMove("E2E4")})},
        {"blank lines ignored", {}, {"", "   ", "\t"}, {}},
        {"invalid arguments", {},
         {"ping", "ping x", "time", "time 12a", "otim", "otim 999999999999", "level", "level 40 5", "level 40 5:",
          "level 40 5:x", "level x 5 0", "level 40 5 y", "time 300000000"},
         {"Error (invalid argument): ping", "Error (invalid argument): ping x", "Error (invalid argument): time",
          "Error (invalid argument): time 12a", "Error (invalid argument): otim",
          "Error (invalid argument): otim 999999999999", "Error (invalid argument): level",
          "Error (invalid argument): level 40 5", "Error (invalid argument): level 40 5:",
          "Error (invalid argument): level 40 5:x", "Error (invalid argument): level x 5 0",
          "Error (invalid argument): level 40 5 y", "Error (invalid argument): time 300000000"}},
        {"castling as a king move", {},
         {"new", "force", "e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "g8f6", "e1g1"},
         {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "g8f6", "e1g1"}},
    };
}

bool matches(const std::string& want, const std::string& got) {
    if (want == ANY_MOVE) return got.rfind("move ", 0) == 0 && got.size() > 5;
    return want == got;
}

class ProtocolTranscript : public ::testing::TestWithParam<Transcript> {};

TEST_P(ProtocolTranscript, OutputAndStillAlive) {
    const Transcript& t = GetParam();
    EngineProcess engine(t.args);
    EXPECT_EQ(SETTINGS_ERROR, engine.readLine().value_or("<none>"));
    EXPECT_EQ(START, engine.readLine().value_or("<none>"));
    engine.send(t.input);
    engine.send(SENTINEL);
    bool alive = false;
    Lines got = engine.readUntil(SENTINEL_REPLY, alive);
    EXPECT_TRUE(alive) << "no answer to the closing ping";
    bool same = got.size() == t.expected.size();
    for (size_t i = 0; same && i < got.size(); ++i) same = matches(t.expected[i], got[i]);
    EXPECT_TRUE(same) << "expected:\n  " << ::testing::PrintToString(t.expected) << "\ngot:\n  "
                      << ::testing::PrintToString(got);
    engine.send("quit");
    EXPECT_EQ(0, engine.waitExit());
}

INSTANTIATE_TEST_SUITE_P(Cases, ProtocolTranscript, ::testing::ValuesIn(transcripts()), [](const auto& paramInfo) {
    std::string name;
    for (const char* p = paramInfo.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// Plays `moves` on a fresh board and tells whether `reply` is a legal move there.
bool isLegalReply(const Lines& moves, const std::string& reply) {
    auto board = std::make_unique<Board>();
    int list[MAX_MOVES];
    auto find = [&](const std::string& text) {
        int n = board->generateMoves(list, MAX_MOVES);
        for (int i = 0; i < n; ++i)
            if (moveToCoordinates(list[i]) == text) return list[i];
        return NO_MOVE;
    };
    for (const std::string& m : moves) {
        Move move = find(m);
        if (move == NO_MOVE) return false;
        board->makeMove(move);
    }
    return find(reply) != NO_MOVE;
}

struct EngineMoveCase {
    Lines input;
    Lines played;  // the moves before the engine's reply
};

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
        ASSERT_EQ(0u, last.rfind("move ", 0)) << last;
        EXPECT_TRUE(isLegalReply(c.played, last.substr(5))) << last;
    }
}

TEST(EngineMoves, EngineAndInterfaceAlternate) {
    // The engine plays Black: each interface move is answered once, and the answers fit the game.
    EngineProcess engine;
    ASSERT_EQ(SETTINGS_ERROR, engine.readLine().value_or(""));
    ASSERT_EQ(START, engine.readLine().value_or(""));
    engine.send(Lines{"new", "e2e4"});
    Lines played = {"e2e4"};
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
    const Case cases[] = {
        {{"-makebook"}, {}, false, {SETTINGS_ERROR, "Wrong number of arguments for -makebook option"}, 1},
        {{"-makebook", "games.pgn"}, {}, false, {SETTINGS_ERROR, "Wrong number of arguments for -makebook option"}, 1},
        {{"-makebook", "a", "b", "c"}, {}, false, {SETTINGS_ERROR, "Wrong number of arguments for -makebook option"}, 1},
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
        if (c.closeInput) engine.closeInput();
        EXPECT_EQ(c.expected, engine.readToEnd()) << ::testing::PrintToString(c.args);
        EXPECT_EQ(c.status, engine.waitExit()) << ::testing::PrintToString(c.args);
    }
}

// Help and version are answered before the engine exists: no settings message, no book message.
TEST(CommandLine, HelpVersionAndUnknownOptions) {
    const struct {
        Lines args;
        const char* inOutput;
        const char* inErrors;
        int status;
    } cases[] = {
        {{"--help"}, "Usage: wbtolvar [-ics | -makebook GAMES BOOK | --help | --version]", "", 0},
        {{"-h"}, "bookFile=", "", 0},
        {{"--version"}, "WBTolvar (Tolvar v1.09)", "", 0},
        {{"--bogus"}, nullptr, "wbtolvar: unknown option '--bogus' (wbtolvar --help lists the options)\n", 2},
        {{"--help", "x"}, nullptr, "unknown option '--help'", 2},
    };
    for (const auto& c : cases) {
        EngineProcess engine(c.args);
        const Lines out = engine.readToEnd();
        EXPECT_EQ(c.status, engine.waitExit()) << ::testing::PrintToString(c.args);
        std::string joined;
        for (const std::string& line : out) joined += line + "\n";
        if (c.inOutput == nullptr) {
            EXPECT_EQ(joined, "") << ::testing::PrintToString(c.args);
        } else {
            EXPECT_NE(joined.find(c.inOutput), std::string::npos) << joined;
        }
        const std::string errors = engine.errorOutput();
        if (*c.inErrors == '\0') {
            EXPECT_EQ(errors, "") << ::testing::PrintToString(c.args);
        } else {
            EXPECT_NE(errors.find(c.inErrors), std::string::npos) << errors;
        }
    }
}

TEST(CommandLine, MakebookRunsTheBookBuilderInsteadOfTheCommandLoop) {
    EngineProcess engine({"-makebook", "missing.pgn", "newbook"});
    engine.closeInput();
    Lines got = engine.readToEnd();
    EXPECT_GE(engine.waitExit(), 0);
    EXPECT_NE(got.end(), std::find(got.begin(), got.end(), "Book builder for Tolvar."));
    EXPECT_EQ(got.end(), std::find(got.begin(), got.end(), START));
}

TEST(CommandLine, EndOfInputLeavesATrace) {
    EngineProcess engine;
    engine.closeInput();
    engine.readToEnd();
    EXPECT_EQ(1, engine.waitExit());
    EXPECT_NE(std::string::npos, engine.errorOutput().find("end of input"));
}

}  // namespace
