// The engine in UCI mode, driven through its standard input and output as a UCI interface drives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "EngineProcess.h"
#include "board/Board.h"

namespace {

using Lines = std::vector<std::string>;
using namespace std::string_literals;

// Stands for any "bestmove ..." line; legality is checked where it matters.
const char* const ANY_BESTMOVE = "bestmove *";
// White to move has one legal move, Kxg2: a search hands it back at once.
const char* const ONLY_MOVE_FEN = "7k/8/8/8/8/8/6r1/7K w - - 0 1";
// The answer to any search from ONLY_MOVE_FEN, whatever the go limits.
const char* const ONLY_MOVE = "bestmove h1g2";
const char* const MATE_IN_ONE_FEN = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1";  // Rd8#

// A search's own report: an iteration, the root move it starts on, or that it is still going.
bool isSearchInfo(const std::string& line) {
    // rfind at 0 tests the prefix only. "info string" lines are not search reports, so they stay
    // in the transcripts and are compared.
    return line.rfind("info depth ", 0) == 0 || line.rfind("info nodes ", 0) == 0;
}

// Starts the engine, sends "uci", waits for "uciok" and drops everything up to it.
void startUci(EngineProcess& engine) {
    // FAIL() returns from this function only; the calling test goes on with an engine that never
    // answered, and its later checks fail too.
    engine.send("uci");
    while (auto line = engine.readLine())
        if (*line == "uciok") return;
    FAIL() << "no uciok";
}

// Everything the engine says until it exits, without the per-iteration lines.
Lines answersUntilExit(EngineProcess& engine) {
    // Reads until the engine's output ends, so "quit" or the end of input must already have been
    // sent.
    Lines got;
    for (const std::string& line : engine.readToEnd())
        if (!isSearchInfo(line)) got.push_back(line);
    return got;
}

// One parameterized case. Lines are compared one by one and in order, and ANY_BESTMOVE may stand
// for any well-formed bestmove line.
struct UciTranscript {
    const char* name;
    Lines input;     // sent after "uci"; "quit" follows
    Lines expected;  // after "uciok", without "info depth" lines
};

// The exact refusal text for a bad FEN. The engine echoes the FEN as sent, even an empty one or
// one with raw bytes.
std::string refusedFen(const std::string& fen, const std::string& why) {
    return "info string position refused, bad FEN \"" + fen + "\": " + why + "; the position stays as it was";
}

std::vector<UciTranscript> transcripts() {
    // Loading this position first gives later searches a known answer, so a refused position shows
    // as ONLY_MOVE, not as a move from another board.
    const std::string onlyMove = std::string("position fen ") + ONLY_MOVE_FEN;
    // 504 plies of knight moves: the board keeps room for the search only up to ply 500.
    std::string tooLong = "position startpos moves";
    // Each round is four plies that return to the start, so 126 rounds make 504 legal plies and
    // only the length can be refused.
    for (int i = 0; i < 126; i++) tooLong += " g1f3 g8f6 f3g1 f6g8";
    // 1 << 20 bytes of 'x', sent as one line; the engine must echo it whole in its "unknown
    // command" note.
    const std::string megabyteLine(1 << 20, 'x');
    // The "\0"s literals are std::string literals, so the NUL stays inside the line; a plain char
    // pointer would end at it. Lines with a NUL, a raw 0xff byte or a two-byte sequence must be
    // reported, or refused with the bytes echoed, never taken as the command they start with.
    // Out-of-range Hash and Contempt values are clamped and reported. A refused "position" keeps
    // the previous one, which the closing "go depth 2" proves by answering ONLY_MOVE.
    return {
        {"isready and debug", {"isready", "debug on", "debug off", "isready"}, {"readyok", "readyok"}},
        {"a line of a megabyte, NUL and non-UTF-8 bytes",
         {megabyteLine, "isready\0"s, "position startpos moves e2\0e4"s, "position fen \xff\xfe w - - 0 1",
          "setoption name \xc3\xa9 value \xff", "\xff\xfe", "isready"},
         {"info string unknown command ignored: " + megabyteLine, "info string unknown command ignored: isready\0"s,
          "info string position refused: illegal move 'e2\0e4' (move 1); the position stays as it was"s,
          refusedFen("\xff\xfe w - - 0 1", "bad piece letter '\xff'"), "info string unknown option '\xc3\xa9'",
          "info string unknown command ignored: \xff\xfe", "readyok"}},
        {"unknown commands are ignored",
         {"xboard", "foo bar", "isready"},
         {"info string unknown command ignored: xboard", "info string unknown command ignored: foo bar", "readyok"}},
        {"options in range are silent",
         {"setoption name Hash value 24", "setoption name Clear Hash", "setoption name Ponder value true",
          "setoption name OwnBook value false", "setoption name Contempt value -20",
          "setoption name usenullmove value FALSE", "setoption name UseFutility value true",
          "setoption name UseExtFutility value false", "setoption name UseLMR value true",
          "setoption name UsePVS value false", "isready"},
         {"readyok"}},
        {"option values out of range are clamped",
         {"setoption name Hash value 0", "setoption name Contempt value 5000", "setoption name Contempt value -5000"},
         {"info string Hash 0 is out of range 1..65536: set to 1",
          "info string Hash: the table holds a power of two of entries; 768 KB in use",
          "info string Contempt 5000 is out of range -1000..1000: set to 1000",
          "info string Contempt -5000 is out of range -1000..1000: set to -1000"}},
        {"bad option lines",
         {"setoption name UseLMR value maybe", "setoption name Hash value lots", "setoption name Hash",
          "setoption name NoSuchThing value 1", "setoption Hash 5", "setoption name"},
         {"info string UseLMR takes true or false, not 'maybe'", "info string Hash needs a whole number, not 'lots'",
          "info string Hash needs a whole number", "info string unknown option 'NoSuchThing'",
          "info string setoption needs: setoption name NAME [value VALUE]",
          "info string setoption needs: setoption name NAME [value VALUE]"}},
        {"a missing book file is reported",
         {"setoption name BookFile value nosuchbook"},
         {"info string BookFile: no book nosuchbook (neither nosuchbook.idx nor a Polyglot file of that name); no book "
          "moves"}},
        {"ucinewgame and position are silent",
         {"ucinewgame", "position startpos", "position startpos moves e2e4 e7e5",
          "position fen " + std::string(ONLY_MOVE_FEN), "isready"},
         {"readyok"}},
        {"go depth answers once", {onlyMove, "go depth 3"}, {ONLY_MOVE}},
        {"go mate finds the mate",
         {"setoption name OwnBook value false", std::string("position fen ") + MATE_IN_ONE_FEN, "go mate 1"},
         {"bestmove d1d8"}},
        {"go infinite waits for stop", {onlyMove, "go infinite", "isready", "stop"}, {"readyok", ONLY_MOVE}},
        {"go alone waits for stop", {onlyMove, "go", "isready", "stop"}, {"readyok", ONLY_MOVE}},
        {"go ponder then ponderhit",
         {onlyMove, "go ponder wtime 1000 btime 1000", "isready", "ponderhit"},
         {"readyok", ONLY_MOVE}},
        {"go ponder then stop",
         {onlyMove, "go ponder wtime 1000 btime 1000", "isready", "stop"},
         {"readyok", ONLY_MOVE}},
        {"a running search ends with quit", {"go infinite"}, {ANY_BESTMOVE}},
        {"stray stop and ponderhit", {"stop", "ponderhit"}, {"info string ponderhit without a ponder search: ignored"}},
        {"bad numbers refuse go",
         {"go depth x", "go wtime", "go nodes -5", "go depth 0", "go movetime 1.5", "go winc -1", "isready"},
         {"info string go refused: depth needs a whole number, not 'x'",
          "info string go refused: wtime needs a whole number", "info string go refused: nodes must be at least 1",
          "info string go refused: depth must be at least 1",
          "info string go refused: movetime needs a whole number, not '1.5'",
          "info string go refused: winc must be at least 0", "readyok"}},
        {"odd go words are noted",
         {onlyMove, "go depth 500 searchmoves h1g2 a1a2 sideways"},
         {"info string unknown word 'sideways' ignored. depth 500 is beyond the deepest iteration: searching to depth "
          "79.",
          "info string searchmoves: a1a2 is not a legal move here; left out", ONLY_MOVE}},
        {"negative clock is an empty clock", {onlyMove, "go wtime -50 btime 1000"}, {ONLY_MOVE}},
        {"castling and promotion in UCI notation",
         // Each move list is legal only if the castling or the promotion before it was made as written.
         {"position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1g1 e8c8 f1f8",
          "position fen 8/4P3/8/8/8/8/k7/7K w - - 0 1 moves e7e8q a2b2 e8e1", "position startpos moves e2e4 e7e5 E1E2",
          "isready"},
         {"info string position refused: illegal move 'E1E2' (move 3); the position stays as it was", "readyok"}},
        {"bad move lists keep the position",
         {onlyMove, "position startpos moves e2e5",
          "position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1g1 e8c8 h1h8",
          "position fen 8/4P3/8/8/8/8/k7/7K w - - 0 1 moves e7e8n a2b2 e8e1",
          "position fen 8/4P3/8/8/8/8/k7/7K w - - 0 1 moves e7e8", "position startpos e2e4", "position", "go depth 2"},
         {"info string position refused: illegal move 'e2e5' (move 1); the position stays as it was",
          "info string position refused: illegal move 'h1h8' (move 3); the position stays as it was",
          "info string position refused: illegal move 'e8e1' (move 3); the position stays as it was",
          "info string position refused: illegal move 'e7e8' (move 1); the position stays as it was",
          "info string position refused: expected moves after startpos, not 'e2e4'",
          "info string position needs startpos or fen FEN, then optionally moves; the position stays as it was",
          ONLY_MOVE}},
        {"a game without moves answers 0000",
         {"position startpos moves f2f3 e7e5 g2g4 d8h4", "go depth 3"},
         {"bestmove 0000"}},
        {"too long a game is refused",
         {onlyMove, tooLong, "go depth 2"},
         {"info string position refused: more moves than a game may have here; the position stays as it was",
          ONLY_MOVE}},
        {"impossible positions keep the position",
         {onlyMove, "position fen 8/8/8/8/8/8/8/8 w - - 0 1", "position fen 8/8/8/8/8/8/8/K6K w - - 0 1",
          "position fen k6R/8/8/8/8/8/8/K7 w - - 0 1",
          "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1", "position fen",
          "position fen 8/8/8/8 w", "go depth 2"},
         {refusedFen("8/8/8/8/8/8/8/8 w - - 0 1", "each side needs exactly one king"),
          refusedFen("8/8/8/8/8/8/8/K6K w - - 0 1", "each side needs exactly one king"),
          refusedFen("k6R/8/8/8/8/8/8/K7 w - - 0 1", "the side to move could capture the king"),
          refusedFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1", "side to move must be w or b"),
          refusedFen("", "expected 6 fields (or 4 without the clocks)"),
          refusedFen("8/8/8/8 w", "expected 6 fields (or 4 without the clocks)"), ONLY_MOVE}},
    };
}

// Four characters naming two squares in a-h and 1-8, plus an optional lower-case promotion letter.
// Upper case such as "E1E2" is rejected. The size test comes first, so m[0] to m[3] are only read
// on strings long enough.
bool isUciMove(const std::string& m) {
    return (m.size() == 4 || (m.size() == 5 && std::string("qrbn").find(m[4]) != std::string::npos)) && m[0] >= 'a' &&
           m[0] <= 'h' && m[1] >= '1' && m[1] <= '8' && m[2] >= 'a' && m[2] <= 'h' && m[3] >= '1' && m[3] <= '8';
}

// Splits on any whitespace, unlike words() in the equivalence test, which splits on blanks only.
Lines wordsOf(const std::string& line) {
    std::istringstream in(line);
    Lines words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// "bestmove M" or "bestmove M ponder P", with moves in UCI notation.
bool isBestMoveLine(const std::string& line) {
    const Lines w = wordsOf(line);
    // Checking the count first keeps w[1] and w[3] in range.
    if (w.size() != 2 && w.size() != 4) return false;
    return w[0] == "bestmove" && isUciMove(w[1]) && (w.size() == 2 || (w[2] == "ponder" && isUciMove(w[3])));
}

// ANY_BESTMOVE is matched by its text, so a transcript written with the same literal matches any
// legal-looking bestmove line.
bool matches(const std::string& want, const std::string& got) {
    if (want == ANY_BESTMOVE) return isBestMoveLine(got);
    return want == got;
}

class UciTranscriptTest : public ::testing::TestWithParam<UciTranscript> {};

// Each transcript runs in its own engine. The engine must give exactly the expected lines after
// "uciok", leaving out search reports, and then exit with status 0 after quit.
TEST_P(UciTranscriptTest, AnswersAndQuitsCleanly) {
    const UciTranscript& t = GetParam();
    EngineProcess engine;
    startUci(engine);
    engine.send(t.input);
    engine.send("quit");
    const Lines got = answersUntilExit(engine);
    // The size check comes first so that the loop indexes both lists in range; the loop stops at
    // the first mismatch.
    bool same = got.size() == t.expected.size();
    for (size_t i = 0; same && i < got.size(); ++i) same = matches(t.expected[i], got[i]);
    EXPECT_TRUE(same) << "expected:\n  " << ::testing::PrintToString(t.expected) << "\ngot:\n  "
                      << ::testing::PrintToString(got);
    EXPECT_EQ(0, engine.waitExit());
}

// googletest names allow only letters, digits and underscores, so every other character becomes
// '_'; for example, "go depth answers once" becomes "go_depth_answers_once". Case names must
// therefore stay unique after that change.
INSTANTIATE_TEST_SUITE_P(Cases, UciTranscriptTest, ::testing::ValuesIn(transcripts()), [](const auto& paramInfo) {
    std::string name;
    for (const char* p = paramInfo.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// After "uci" the engine must give its id lines, every option with its type, default and range in
// this order, then "uciok".
TEST(Uci, IdentifiesWithEveryOption) {
    EngineProcess engine;
    engine.send("uci");
    const Lines expected = {
        "id name Tolvar v1.09",
        "id author the Tolvar authors",
        "option name Hash type spin default 12 min 1 max 65536",
        "option name Threads type spin default 1 min 1 max 256",
        "option name MultiPV type spin default 1 min 1 max 64",
        "option name Clear Hash type button",
        "option name Ponder type check default false",
        "option name OwnBook type check default true",
        "option name BookFile type string default book107",
        "option name Contempt type spin default 75 min -1000 max 1000",
        "option name UseNullMove type check default true",
        "option name UseFutility type check default true",
        "option name UseExtFutility type check default true",
        "option name UseLMR type check default true",
        "option name UsePVS type check default true",
        "uciok",
    };
    // The start-up lines come first; UCI interfaces ignore what precedes the answer to "uci".
    std::string first;
    // Start-up lines before "id name" are skipped. If none comes, first stays empty and the first
    // check fails.
    while (auto line = engine.readLine())
        if (line->rfind("id name", 0) == 0) {
            first = *line;
            break;
        }
    EXPECT_EQ(expected[0], first);
    // value_or turns a missing line into a visible mismatch instead of reading an empty optional.
    for (size_t i = 1; i < expected.size(); i++) EXPECT_EQ(expected[i], engine.readLine().value_or("<none>"));
    engine.send("quit");
    EXPECT_EQ(0, engine.waitExit());
}

TEST(Uci, SettingsFileGivesTheDefaults) {
    // The settings file replaces the advertised defaults. For example, contempt=0.2 shows as
    // "default 20", in the same hundredths as scores.
    EngineProcess engine({}, std::string("hashsize=18\ncontempt=0.2\nuseBook=false\nuseLMR=false\nbookFile=other\n"));
    startUci(engine);
    // Asked again after a change, the defaults are still the file's.
    engine.send({"setoption name OwnBook value true", "setoption name UseLMR value true", "uci"});
    Lines options;
    while (auto line = engine.readLine()) {
        if (*line == "uciok") break;
        options.push_back(*line);
    }
    const Lines wanted = {
        "option name Hash type spin default 24 min 1 max 65536", "option name OwnBook type check default false",
        "option name BookFile type string default other",
        "option name Contempt type spin default 20 min -1000 max 1000", "option name UseLMR type check default false"};
    // Only presence is checked, not order.
    for (const std::string& w : wanted) EXPECT_NE(options.end(), std::find(options.begin(), options.end(), w)) << w;
    engine.send("quit");
    EXPECT_EQ(0, engine.waitExit());
}

TEST(Uci, OtherFirstCommandsKeepXboard) {
    // "uci" chooses UCI only as the first command; later it is an xboard line like any other.
    EngineProcess engine;
    // "xboard" as the first command fixes the mode, and "ping 5" gives a "pong 5" that marks where
    // reading may stop.
    engine.send({"xboard", "uci", "ping 5"});
    bool found = false;
    const Lines got = engine.readUntil("pong 5", found);
    EXPECT_TRUE(found);
    EXPECT_NE(got.end(), std::find(got.begin(), got.end(), "wrong move or unknown command: uci"));
    engine.send("quit");
    EXPECT_EQ(0, engine.waitExit());
}

TEST(Uci, EndOfInputEndsCleanlyAlsoWhileSearching) {
    // Closing standard input during each kind of search must still give exactly one bestmove line
    // and an exit status of 0.
    for (const char* go : {"go infinite", "go wtime 600000 btime 600000", "go ponder wtime 600000 btime 600000"}) {
        EngineProcess engine;
        startUci(engine);
        engine.send(go);
        engine.closeInput();
        const Lines got = answersUntilExit(engine);
        ASSERT_EQ(1u, got.size()) << go;
        EXPECT_TRUE(matches(ANY_BESTMOVE, got[0])) << go << ": " << got[0];
        EXPECT_EQ(0, engine.waitExit()) << go;
    }
}

// A search that did not stop would run on for minutes: two seconds tell the two apart on a busy machine too.
// (How fast the answer comes is measured by hand, not by a test: a timed test fails when the machine is busy.)
constexpr int STOP_REPLY_MS = 2000;

TEST(Uci, StopAnswersAtOnceAndReadyokComesDuringTheSearch) {
    // The budgets here are long enough that none of these searches ends on its own within the
    // test.
    for (const char* go : {"go infinite", "go ponder wtime 100000 btime 100000", "go wtime 600000 btime 600000"}) {
        EngineProcess engine;
        startUci(engine);
        engine.send({"setoption name OwnBook value false", "position startpos moves e2e4", go});
        // The pause lets the search get going, so "isready" arrives while it runs; every line
        // before readyok must then be a search report.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        engine.send("isready");
        bool found = false;
        const Lines before = engine.readUntil("readyok", found);
        EXPECT_TRUE(found) << go;
        for (const std::string& line : before) EXPECT_TRUE(isSearchInfo(line)) << go << ": " << line;
        // The timer starts before "stop" is sent, so ms is the time until the first line that is
        // not a search report.
        const auto start = std::chrono::steady_clock::now();
        engine.send("stop");
        std::string answer;
        while (auto line = engine.readLine())
            if (!isSearchInfo(*line)) {
                answer = *line;
                break;
            }
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_TRUE(matches(ANY_BESTMOVE, answer)) << go << ": " << answer;
        EXPECT_LE(ms, STOP_REPLY_MS) << go;
        engine.send("quit");
        // After quit nothing else may come, so no second bestmove follows the one that answered
        // "stop".
        EXPECT_TRUE(answersUntilExit(engine).empty()) << go << ": a second bestmove";
        EXPECT_EQ(0, engine.waitExit());
    }
}

TEST(Uci, PonderhitBecomesATimedSearch) {
    // After the ponderhit the clock's budget applies, the pondering time counted: with 3 s on the clock
    // (a budget of 50 ms) and a second of pondering behind, the answer comes at once.
    EngineProcess engine;
    startUci(engine);
    // Pondering on a 3000 clock; the second of sleep before "ponderhit" is the pondering time that
    // the budget counts.
    engine.send({"setoption name OwnBook value false", "position startpos", "go ponder wtime 3000 btime 3000"});
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    engine.send("ponderhit");
    const auto start = std::chrono::steady_clock::now();
    std::string answer;
    // Each wait passes a bound of 5000 to readLine, in contrast to the unbounded reads elsewhere.
    while (auto line = engine.readLine(5000))
        if (!isSearchInfo(*line)) {
            answer = *line;
            break;
        }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(matches(ANY_BESTMOVE, answer)) << answer;
    EXPECT_LE(ms, STOP_REPLY_MS);
    engine.send("quit");
    EXPECT_EQ(0, engine.waitExit());
}

TEST(Uci, InfoLinesHaveTheirFieldsInOrder) {
    EngineProcess engine;
    startUci(engine);
    engine.send({"setoption name OwnBook value false", "position startpos moves d2d4 d7d5", "go depth 5"});
    // info depth D seldepth S score cp|mate X nodes N nps N time MS hashfull H pv M...
    const auto isNumber = [](const std::string& w) {
        return !w.empty() && w.find_first_not_of("0123456789", w[0] == '-' ? 1 : 0) == std::string::npos;
    };
    // An empty entry stands for a number. With this layout w[2] is the depth, w[4] the seldepth,
    // w[6] cp or mate, w[7] the score, w[9] the nodes, w[15] the hashfull value, and the moves
    // start at w[17].
    const Lines fields = {"info", "depth", "", "seldepth", "", "score",    "", "",  "nodes",
                          "",     "nps",   "", "time",     "", "hashfull", "", "pv"};
    // Starting at 1 means the first iteration line checked must be depth 2, and each later one
    // exactly one deeper.
    int lastDepth = 1;
    long long lastNodes = 0;
    std::string line;
    while (auto l = engine.readLine()) {
        line = *l;
        if (line.rfind("bestmove", 0) == 0) break;
        // A slow build may pass the first second: its progress lines have fields of their own.
        if (line.find(" currmove ") != std::string::npos || line.rfind("info nodes ", 0) == 0) continue;
        const Lines w = wordsOf(line);
        // Strictly more words than the template means at least one move after "pv".
        ASSERT_GT(w.size(), fields.size()) << line;
        for (size_t i = 0; i < fields.size(); i++) {
            if (i == 6) {
                EXPECT_TRUE(w[i] == "cp" || w[i] == "mate") << line;
            } else if (fields[i].empty()) {
                EXPECT_TRUE(isNumber(w[i])) << line;
            } else {
                EXPECT_EQ(fields[i], w[i]) << line;
            }
        }
        // Every word after "pv" must be a move in UCI notation.
        for (size_t i = fields.size(); i < w.size(); i++) EXPECT_TRUE(isUciMove(w[i])) << line;
        EXPECT_EQ(lastDepth + 1, std::stoi(w[2])) << line;
        // The selective depth is never below the nominal depth.
        EXPECT_GE(std::stoi(w[4]), std::stoi(w[2])) << line;
        // Node counts grow strictly from one iteration line to the next.
        EXPECT_GT(std::stoll(w[9]), lastNodes) << line;
        // hashfull may not exceed 1000.
        EXPECT_LE(std::stoi(w[15]), 1000) << line;
        lastDepth = std::stoi(w[2]);
        lastNodes = std::stoll(w[9]);
    }
    // depth 5 must be the last iteration, and the loop ends on the bestmove line, which is checked
    // next.
    EXPECT_EQ(5, lastDepth);
    EXPECT_TRUE(matches(ANY_BESTMOVE, line)) << line;
    engine.send("quit");
    EXPECT_EQ(0, engine.waitExit());
}

// One limit case: the go command, a cap on the node count last reported, and a window in ms from
// go to bestmove.
struct LimitCase {
    const char* go;
    int64_t mostNodes;    // the last iteration's node count may not exceed it
    int leastMs, mostMs;  // time from go to bestmove
};

TEST(Uci, LimitsEndTheSearchByThemselves) {
    // "go nodes" may be passed by up to 4 * 1024 nodes. The timed cases allow 1500 ms above their
    // budget, and the movetime case must also last at least 250 ms. Depth and mate limits only
    // need to end within 20 s.
    const LimitCase cases[] = {
        {"go depth 3", INT64_MAX, 0, 20000},
        {"go nodes 20000", 20000 + 4 * 1024, 0, 20000},
        // Upper bounds with room for a busy machine: without the limit these searches would not end.
        {"go movetime 300", INT64_MAX, 250, 300 + 1500},
        {"go wtime 6000 btime 6000", INT64_MAX, 0, 600 + 1500},  // a tenth of the clock at most
        {"go wtime 2000 btime 60000 movestogo 2", INT64_MAX, 0, 200 + 1500},
        {"go mate 3", INT64_MAX, 0, 20000},
    };
    for (const LimitCase& c : cases) {
        EngineProcess engine;
        startUci(engine);
        engine.send({"setoption name OwnBook value false", "position startpos moves e2e4 e7e5", "isready"});
        bool ready = false;
        // Waiting for readyok keeps the setup time out of the measured interval.
        engine.readUntil("readyok", ready);
        const auto start = std::chrono::steady_clock::now();
        engine.send(c.go);
        long long nodes = 0;
        std::string answer;
        while (auto line = engine.readLine()) {
            if (!isSearchInfo(*line)) {
                answer = *line;
                break;
            }
            // A search past its first second also prints currmove lines, which have no count.
            const size_t at = line->find(" nodes ");
            // The offset of 7 skips " nodes "; std::stoll stops at the blank after the number. Of
            // the reports that carry a count, the last one before bestmove is the one kept.
            if (at != std::string::npos) nodes = std::stoll(line->substr(at + 7));
        }
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_TRUE(matches(ANY_BESTMOVE, answer)) << c.go << ": " << answer;
        EXPECT_LE(nodes, c.mostNodes) << c.go;
        EXPECT_GE(ms, c.leastMs) << c.go;
        EXPECT_LE(ms, c.mostMs) << c.go;
        engine.send("quit");
        EXPECT_TRUE(answersUntilExit(engine).empty()) << c.go << ": a second bestmove";
        EXPECT_EQ(0, engine.waitExit());
    }
}

struct MateCase {
    const char* fen;
    const char* go;
    const char* score;  // "score mate N" as the last iteration shows it
};

// Mate counts are in moves, not plies. They are positive when the side to move mates and negative
// when it is mated.
TEST(Uci, MateScoresCountMovesFromTheSideToMove) {
    const MateCase cases[] = {
        {MATE_IN_ONE_FEN, "go depth 4", "score mate 1"},
        {"7k/8/5K2/8/8/8/8/R7 w - - 0 1", "go mate 2", "score mate 2"},      // Kg6 Kg8 Ra8#
        {"k7/8/1K6/3p4/8/8/8/7R b - - 0 1", "go depth 4", "score mate -1"},  // both moves allow Rh8#
    };
    for (const MateCase& c : cases) {
        EngineProcess engine;
        startUci(engine);
        // The book is switched off so that the move comes from a search that prints score lines.
        engine.send({"setoption name OwnBook value false", std::string("position fen ") + c.fen, c.go});
        std::string lastInfo;
        while (auto line = engine.readLine()) {
            if (line->rfind("bestmove", 0) == 0) break;
            // Only the last search report before bestmove is kept, since that iteration's score is
            // the one compared.
            if (isSearchInfo(*line)) lastInfo = *line;
        }
        // The blanks on both sides stop "score mate 1" from matching within "score mate 10" or
        // "score mate 12".
        EXPECT_NE(std::string::npos, lastInfo.find(std::string(" ") + c.score + " ")) << c.fen << ": " << lastInfo;
        engine.send("quit");
        EXPECT_EQ(0, engine.waitExit());
    }
}

}  // namespace

namespace {
TEST(Uci, ThreadsInEveryMode) {
    // With helpers every kind of search still answers exactly one bestmove, and the engine ends cleanly (under
    // ThreadSanitizer a race would end it with another status).
    for (const char* threads : {"2", "4"}) {
        EngineProcess engine;
        startUci(engine);
        // The same engine runs all six kinds of search in a row, so every search starts after the
        // one before has fully ended.
        engine.send({std::string("setoption name Threads value ") + threads, "setoption name OwnBook value false",
                     "position startpos moves e2e4 c7c5"});
        for (const char* go : {"go depth 6", "go nodes 40000", "go movetime 200", "go wtime 2000 btime 2000 winc 20",
                               "go infinite", "go ponder wtime 3000 btime 3000"}) {
            engine.send(go);
            const std::string kind(go);
            // "go infinite" and "go ponder" never end on their own. After 200 ms the first gets
            // "stop" and the second "ponderhit", which turns it into a timed search on its clock.
            if (kind == "go infinite" || kind.rfind("go ponder", 0) == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                engine.send(kind == "go infinite" ? "stop" : "ponderhit");
            }
            Lines answers;
            while (auto line = engine.readLine()) {
                if (isSearchInfo(*line)) continue;
                answers.push_back(*line);
                if (matches(ANY_BESTMOVE, *line)) break;
            }
            // Anything more before the engine is ready again is a second answer.
            engine.send("isready");
            while (auto line = engine.readLine()) {
                if (*line == "readyok") break;
                if (!isSearchInfo(*line)) answers.push_back(*line);
            }
            ASSERT_EQ(answers.size(), 1u) << threads << " threads, " << go << ": " << testing::PrintToString(answers);
            EXPECT_TRUE(matches(ANY_BESTMOVE, answers[0])) << go << ": " << answers[0];
        }
        engine.send("quit");
        EXPECT_TRUE(answersUntilExit(engine).empty()) << threads << ": a second bestmove";
        EXPECT_EQ(0, engine.waitExit()) << threads;
    }
}
}  // namespace

namespace {
// The value after `key` in an info line, or "".
std::string after(const Lines& words, const std::string& key) {
    // The bound i + 1 < size means a key that is the last word gives "", just as a missing key
    // does.
    for (size_t i = 0; i + 1 < words.size(); i++)
        if (words[i] == key) return words[i + 1];
    return "";
}

TEST(Uci, MultiPVShowsSeveralLinesAndSearchmovesRestrictsTheRoot) {
    EngineProcess engine;
    startUci(engine);
    engine.send({"setoption name OwnBook value false", "setoption name MultiPV value 3",
                 "position startpos moves e2e4 e7e5", "go depth 6"});
    // Keyed by multipv rank; a later depth-6 line for the same rank overwrites the earlier one.
    std::map<int, std::pair<int, std::string>> lines;  // multipv rank -> score, first move (depth 6)
    while (auto line = engine.readLine()) {
        if (line->rfind("bestmove", 0) == 0) break;
        const Lines w = wordsOf(*line);
        if (after(w, "depth") == "6" && !after(w, "multipv").empty())
            lines[std::stoi(after(w, "multipv"))] = {std::stoi(after(w, "cp")), after(w, "pv")};
    }
    // Three ranks must appear at depth 6, each with a different first move, and the scores must
    // not rise from rank 1 to rank 3.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[1].second, lines[2].second);
    EXPECT_NE(lines[1].second, lines[3].second);
    EXPECT_NE(lines[2].second, lines[3].second);
    EXPECT_GE(lines[1].first, lines[2].first);
    EXPECT_GE(lines[2].first, lines[3].first);

    // MultiPV goes back to 1 before searchmoves, so the reports may not carry a multipv word, and
    // each principal variation must start with one of the two allowed moves.
    engine.send(Lines{"setoption name MultiPV value 1", "go depth 5 searchmoves d2d4 g1f3"});
    std::string best;
    int infos = 0;
    while (auto line = engine.readLine()) {
        const Lines w = wordsOf(*line);
        if (w[0] == "bestmove") {
            best = w[1];
            break;
        }
        if (!isSearchInfo(*line)) continue;
        infos++;
        EXPECT_TRUE(after(w, "multipv").empty()) << *line;
        const std::string first = after(w, "pv");
        EXPECT_TRUE(first == "d2d4" || first == "g1f3") << *line;
    }
    // At least one report must have been checked, so an engine that printed none cannot pass the
    // checks in the loop.
    EXPECT_GT(infos, 0);
    EXPECT_TRUE(best == "d2d4" || best == "g1f3") << best;
    engine.send("quit");
    EXPECT_EQ(0, engine.waitExit());
}
}  // namespace
