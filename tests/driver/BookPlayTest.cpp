// A book built by the engine's own -makebook, then used in play: the whole road from PGN to "move" lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../book/BookFiles.h"
#include "EngineProcess.h"
#include "book/PolyglotBook.h"

namespace {

// Every game opens 1. c4 e5 2. Nc3 and White wins, so the book knows exactly one move in each position of that
// line; the search on its own would not choose 1. c4.
const char* const GAMES =
    "[Event \"a\"]\n[Result \"1-0\"]\n\n1. c4 e5 2. Nc3 Nf6 3. g3 d5 4. cxd5 Nxd5 1-0\n\n"
    "[Event \"b\"]\n[Result \"1-0\"]\n\n1. c4 e5 2. Nc3 Nc6 3. g3 g6 4. Bg2 Bg7 1-0\n\n"
    "[Event \"c\"]\n[Result \"1-0\"]\n\n1. c4 {English} e5 2. Nc3 Nf6 3. Nf3 Nc6 4. g3 d5 1-0\n";

// The engine's next move, skipping the thinking lines; a book move comes without any.
std::string nextMove(EngineProcess& engine, int& thinkingLines) {
    while (auto line = engine.readLine()) {
        if (line->rfind("move ", 0) == 0) return line->substr(5);
        if (EngineProcess::isThinkingLine(*line)) ++thinkingLines;
    }
    return "";
}

// Plays 1. c4 e5 2. Nc3 from the book, then searches.
void expectEnglishFromBook(EngineProcess& engine) {
    engine.send({"xboard", "new", "level 0 1 0", "time 6000", "otim 6000", "go"});
    int thinkingLines = 0;
    EXPECT_EQ("c2c4", nextMove(engine, thinkingLines));
    engine.send({"time 6000", "otim 6000", "e7e5"});
    EXPECT_EQ("b1c3", nextMove(engine, thinkingLines));
    EXPECT_EQ(0, thinkingLines);
    engine.send({"time 6000", "otim 6000", "a7a6"});
    EXPECT_FALSE(nextMove(engine, thinkingLines).empty());
    EXPECT_GT(thinkingLines, 0);
    engine.send("quit");
    EXPECT_EQ(0, engine.waitExit());
}

TEST(BookPlay, EngineBuildsABookAndThenPlaysFromIt) {
    char dir[] = "/tmp/tolvar-bookplay-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string folder = dir;
    std::ofstream(folder + "/games.pgn") << GAMES;

    {
        EngineProcess builder({"-makebook", folder + "/games.pgn", folder + "/opening"});
        // Threshold, failure rate, score, wins, minimum and maximum length.
        builder.send("-100000 100 0 1 4 40");
        builder.closeInput();
        builder.readToEnd();
        ASSERT_EQ(0, builder.waitExit()) << builder.errorOutput();
    }
    ASSERT_GT(std::filesystem::file_size(folder + "/opening.idx"), 0u);

    EngineProcess engine({}, "bookFile=" + folder + "/opening\n");
    expectEnglishFromBook(engine);

    std::filesystem::remove_all(folder);
}

// A Polyglot book that knows 1. c4 e5 2. Nc3, with a second, illegal, move at the second step.
void writeEnglishPolyglotBook(const std::string& path) {
    std::vector<bookfiles::PolyglotRecord> records = {
        {polyglotKey("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"), "c2c4", 10},
        {polyglotKey("rnbqkbnr/pppp1ppp/8/4p3/2P5/8/PP1PPPPP/RNBQKBNR w KQkq e6 0 2"), "b1c3", 10},
        {polyglotKey("rnbqkbnr/pppp1ppp/8/4p3/2P5/8/PP1PPPPP/RNBQKBNR w KQkq e6 0 2"), "e1h1", 60000},
    };
    std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    bookfiles::writePolyglot(path, records);
}

TEST(BookPlay, PolyglotBookNamedByBookFileIsPlayedFrom) {
    char dir[] = "/tmp/tolvar-polyglot-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string folder = dir;
    writeEnglishPolyglotBook(folder + "/english.bin");
    EngineProcess engine({}, "bookFile=" + folder + "/english.bin\n");
    expectEnglishFromBook(engine);
    EXPECT_NE(engine.errorOutput().find("e1h1 is not legal"), std::string::npos) << engine.errorOutput();
    std::filesystem::remove_all(folder);
}

// xboard's Engine Settings: the book switched off is not played from; a book file that is not there is refused and
// the book in use stays.
TEST(BookPlay, OwnBookAndBookFileOptions) {
    char dir[] = "/tmp/tolvar-bookoption-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string folder = dir;
    writeEnglishPolyglotBook(folder + "/english.bin");
    {
        EngineProcess engine({}, "bookFile=" + folder + "/english.bin\n");
        engine.send({"xboard", "protover 2", "option OwnBook=0", "new", "sd 3", "go"});
        int thinkingLines = 0;
        EXPECT_FALSE(nextMove(engine, thinkingLines).empty());
        EXPECT_GT(thinkingLines, 0) << "searched, not played from the book";
    }
    {
        EngineProcess engine({}, "bookFile=" + folder + "/english.bin\n");
        engine.send({"option BookFile=" + folder + "/none.bin", "ping 1"});
        const std::string refusal = "Error (no book " + folder + "/none.bin): option BookFile=" + folder + "/none.bin";
        bool refused = false;
        while (auto line = engine.readLine()) {
            refused = refused || *line == refusal;
            if (*line == "pong 1") break;
        }
        EXPECT_TRUE(refused);
        expectEnglishFromBook(engine);
    }
    std::filesystem::remove_all(folder);
}

// Started from the build folder in a folder of its own, the engine finds the default book and settings the
// build put beside it: no error line, and the first move comes from the book.
TEST(BookPlay, EngineFromTheBuildFolderStartsCleanWithItsBook) {
    EngineProcess engine({}, std::nullopt, WBTOLVAR_BINARY, true);
    EXPECT_EQ("Tolvar v1.09 started succesfully", engine.readLine().value_or("<none>"));
    engine.send({"xboard", "new", "level 0 1 0", "time 6000", "otim 6000", "go"});
    int thinkingLines = 0;
    EXPECT_FALSE(nextMove(engine, thinkingLines).empty());
    EXPECT_EQ(0, thinkingLines) << "a book move comes without a search";
    engine.send("quit");
    EXPECT_EQ(0, engine.waitExit());
    EXPECT_EQ("", engine.errorOutput());
}

// An installed engine (executable in games/, data in share/games/wbtolvar/) started in a folder of its own
// without settings.ini reads the installed settings and book, and prints no settings error.
TEST(BookPlay, InstalledEngineFallsBackToItsDataFolder) {
    char dir[] = "/tmp/tolvar-installed-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::filesystem::path prefix = dir;
    const std::filesystem::path executable = prefix / "games" / "wbtolvar";
    const std::filesystem::path data = (executable.parent_path() / TOLVAR_DATA_FROM_BIN).lexically_normal();
    std::filesystem::create_directories(executable.parent_path());
    std::filesystem::create_directories(data);
    std::filesystem::copy_file(WBTOLVAR_BINARY, executable);
    std::ofstream(data / "settings.ini") << "# installed example\nbookFile=english.bin\n";
    writeEnglishPolyglotBook((data / "english.bin").string());

    {
        EngineProcess engine({}, std::nullopt, executable.string());
        auto first = engine.readLine();
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ("Tolvar v1.09 started succesfully", *first) << "no settings error line comes first";
        expectEnglishFromBook(engine);
    }
    {
        // The working folder's own settings win over the installed ones.
        EngineProcess engine({}, std::string("useBook=false\n"), executable.string());
        engine.send({"xboard", "new", "level 0 1 0", "time 6000", "otim 6000", "go"});
        int thinkingLines = 0;
        EXPECT_FALSE(nextMove(engine, thinkingLines).empty());
        EXPECT_GT(thinkingLines, 0);
    }
    std::filesystem::remove_all(prefix);
}

}  // namespace
